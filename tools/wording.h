// Small pieces of the tool's English.
#pragma once

#include <cstdint>
#include <string>

namespace kivdict::tool {

// n and the noun that goes with it: "1 record", "2 records", "0 records".
inline std::string Count(std::uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}


// one or many, as goes with n: Plural(n, "is", "are").
inline const char *Plural(std::uint64_t n, const char *one, const char *many) {
  return n == 1 ? one : many;
}

}  // namespace kivdict::tool
