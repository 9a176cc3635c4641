// Between the user's UTF-8 and the library's host code page. A word typed by
// the user is checked as strict UTF-8 first, then converted by the library's
// own DictText_FromUtf8, so that it is searched exactly as the loader stored
// the dictionary's headwords; characters the code page lacks are listed so
// that the user learns they were searched as "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivdict::tool {

struct HostWord {
  bool ok = false;
  std::string text;        // host code page, when ok
  std::u32string missing;  // characters the code page lacks, in order
  std::size_t errorOffset = 0;  // when not ok: byte offset of the bad sequence
};

HostWord HostWord_FromUtf8(std::string_view utf8);

// The host code page form of stored UTF-8, exactly as the loader makes it.
std::string HostText_FromStored(const std::string &utf8);

// A host code page text of at most size bytes (it ends at its first zero
// byte or after size bytes) as UTF-8.
std::string HostText_ToUtf8(const char *text, std::size_t size);

}  // namespace kivdict::tool
