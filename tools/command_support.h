// What the subcommands share: the message prefix, loading a pattern once
// with every file's fate diagnosed, telling a dictionary file of this key
// and a source by their first bytes, and refusing a standard output that is
// one of their inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/diagnosis.h"
#include "tools/file_input.h"
#include "tools/file_output.h"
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
// progress hears how far the load has got, tap (when given) its plaintext.
int LoadPattern(SystemDictionary &dictionary, const std::string &pattern, std::ostream &err,
                PatternLoad &load, bool &fatal, bool tell = true,
                const LoadProgress &progress = {}, const LoadTap *tap = nullptr);

// Tells err what became of a file that failed or is damaged: its reason or
// losses on one line, its details under it.
void TellFileDiagnosis(const FileLoad &file, const FileDiagnosis &diagnosis, std::ostream &err);

// True when bytes begin with a block that decrypts to the dictionary magic
// under this build's key.
bool IsDictionaryOfThisKey(const std::string &bytes);
// How much of an existing file dump reads to tell whether it is a source.
inline constexpr std::size_t kSourceProbeSize = 4096;
// True when bytes, the first bytes of a file, begin as a source for pack
// does: after blanks and a byte order mark, "{" (JSON Lines) or a first CSV
// or TSV cell (quoted or not) that is "headword", "version", "number",
// "name" or "description"; and they hold no NUL byte and are UTF-8 up to a
// character that the end of bytes cuts.
bool StartsLikeSource(const std::string &bytes);
// True, with a message on err, when standard output is the input of
// command with that identity (name: how the message calls it, quoted):
// whatever the command printed would land in what it reads (as with
// "kivdict dump X >> X"), so it writes nothing. Only a regular file counts.
bool StandardOutput_IsInput(const FileIdentity &input, const std::string &name,
                            const char *command, std::ostream &err);
// The same for every file that a load of a pattern reported.
bool StandardOutput_IsInLoad(const PatternLoad &load, const char *command, std::ostream &err);

}  // namespace kivdict::tool
