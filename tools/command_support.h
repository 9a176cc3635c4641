// What the subcommands share: the message prefix, loading a pattern once
// with every file's fate diagnosed, and reading the files they look at.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/diagnosis.h"
#include "tools/system_dictionary.h"

namespace kivdict::tool {

inline constexpr char kProgram[] = "kivdict: ";

// A pattern loaded once, with the diagnosis of each of its files.
struct PatternLoad {
  LoadReport report;
  std::vector<FileDiagnosis> diagnoses;  // one per report.files
  std::size_t whole = 0, damaged = 0, failed = 0;
};

// Loads pattern into dictionary. Refuses a bad pattern (kExitUsage) and says
// when nothing matches or only directories do (kExitFailure); then *fatal.
// Otherwise tells err of every file that failed or is damaged, with the
// reason, when tell is set, and returns kExitFailure when one did, else
// kExitOk.
int LoadPattern(SystemDictionary &dictionary, const std::string &pattern, std::ostream &err,
                PatternLoad &load, bool &fatal, bool tell = true);

// When the arguments look like a pattern that the shell expanded (a PATTERN
// without wildcards that names an existing file, beside arguments that name
// files of the same kind), a hint to quote it, naming the pattern meant;
// else empty. others are the arguments that stand where the shell put the
// other files.
std::string ShellExpansion_Hint(const std::string &pattern, const std::vector<std::string> &others);
// The pattern that a shell would have expanded to files like path:
// "dir/*.kdd" for "dir/a.kdd".
std::string Pattern_ForFilesLike(const std::string &path);

// The whole contents of the file at path; nullopt with *problem set (what
// failed, the path and the system's reason) when it cannot be read, a
// directory included.
std::optional<std::string> ReadWholeFile(const std::string &path, std::string *problem);

// True when bytes begin with a block that decrypts to the dictionary magic
// under this build's key.
bool IsDictionaryOfThisKey(const std::string &bytes);
// True when bytes, after blanks and a byte order mark, begin as a source
// for pack does: "{", "headword" or "version".
bool StartsLikeSource(const std::string &bytes);
// The first bytes of the file at path (fewer when it is shorter; empty when
// it cannot be read).
std::string ReadFirstBytes(const std::string &path, std::size_t count);

}  // namespace kivdict::tool
