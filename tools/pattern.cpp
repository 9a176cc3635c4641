// Patterns: the form the loader expects, and the signs that the shell
// expanded one before kivdict saw it.
#include "tools/pattern.h"

#include "api/directory_loading.h"
#include "tools/command_support.h"
#include "tools/file_input.h"
#include "tools/os.h"
#include "tools/utf8.h"

namespace kivdict::tool {

namespace {

bool IsRegularFile(const std::string &path) {
  return Os_StatusOfPath(path, true).kind == OsFileKind::kRegular;
}

// The directory part ends where the loader's does: at the last "/", and on
// Windows at the last backslash or a drive's ":" as well.
std::string ExtensionOf(const std::string &path) {
  const std::size_t directoryLength = DictDir_DirectoryPartLength(path.c_str());
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < directoryLength) return "";
  return path.substr(dot);
}

}  // namespace

std::string Pattern_Problem(const std::string &pattern) {
  if (pattern.empty()) return "it is empty";
  if (pattern.size() >= kDictPathCapacity) return "it is longer than 259 bytes";
  const std::size_t directoryLength = DictDir_DirectoryPartLength(pattern.c_str());
  if (directoryLength == pattern.size()) {
    return "it ends with a path separator; a file mask such as *.kdd must follow the directory";
  }
  if (pattern.find_first_of("*?") < directoryLength) {
    return "wildcards may only stand in the file mask, not in the directory part";
  }
  return Os_PatternProblem(pattern);
}

std::string Pattern_ForFilesLike(const std::string &path) {
  return path.substr(0, DictDir_DirectoryPartLength(path.c_str())) + "*" + ExtensionOf(path);
}

std::string ShellExpansion_Hint(const std::string &pattern, const std::vector<std::string> &others) {
  if (pattern.find_first_of("*?") != std::string::npos || !IsRegularFile(pattern)) return "";
  const std::string extension = ExtensionOf(pattern);
  for (const std::string &other : others) {
    if (!IsRegularFile(other)) continue;
    if ((!extension.empty() && ExtensionOf(other) == extension) ||
        IsDictionaryOfThisKey(ReadFirstBytes(other, format::kBlockSize))) {
      return "PATTERN " + Quote(pattern) + " has no wildcard, and " + Quote(other) +
             " is a file like it: did the shell expand the pattern? Quote it, so that the "
             "shell leaves the wildcards to kivdict: '" + Pattern_ForFilesLike(pattern) + "'";
    }
  }
  return "";
}

}  // namespace kivdict::tool
