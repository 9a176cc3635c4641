// The resource information as DictDB_GetResInfo gives it, in a form that
// tests compare and print.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace kivdict::test {

struct ResInfo {
  std::uint32_t number = 0;
  std::string name;
  std::string description;
  bool operator==(const ResInfo &) const = default;
};

void PrintTo(const ResInfo &info, std::ostream *os);

// What DictDB_GetResInfo gives now. Expects it to succeed and to set both
// texts; a text left null reads "<null>", a number left alone 0xDEADBEEF.
ResInfo GetResInfo();

// What it gives before any load and after the clean-up.
inline const ResInfo kDefaultResInfo{0, "(undefined)", ""};

}  // namespace kivdict::test
