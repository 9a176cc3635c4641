// The headwords that the loader indexes from one dictionary file, read
// tool-side from the file itself: the public interface lists no headwords, so
// a command that must visit every headword of a loaded set (diff) reads them
// here and looks each one up. The file is decrypted in pieces and walked as
// the loader walks it (the same stopping points as salvage.h), keeping
// nothing but the headwords, so that the reading costs one piece of memory
// whatever the size of the file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kivdict::tool {

// Calls headword with the stored bytes of every headword that the loader
// indexes from the file at path (up to its first zero byte, not converted to
// the host code page), in file order, repeats included; nothing for a file
// whose header fails. False with *problem set (what failed, the path and the
// system's reason) when the file cannot be opened or read.
bool HeadwordScan_File(const std::string &path,
                       const std::function<void(std::string_view stored)> &headword,
                       std::string *problem);

}  // namespace kivdict::tool
