// The subcommands of kivdict. Each writes its results to out and its
// messages to err and returns the process exit code; main checks that out
// reached its destination.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/source_format.h"

namespace kivdict::tool {

// Exit codes of the tool.
constexpr int kExitOk = 0;       // everything worked
constexpr int kExitFailure = 1;  // a file, a word, a write or the library failed
constexpr int kExitUsage = 2;    // the command line is wrong (also a bad pattern)
// diff's, as diff(1) has them: 0 when the sets are the same, then these.
constexpr int kExitDifferent = 1;  // they differ
constexpr int kExitTrouble = 2;    // they cannot be compared, or not in full

struct LookupOptions {
  std::string pattern;
  std::vector<std::string> words;  // as the user typed them, UTF-8
  bool json = false;
};

struct InfoOptions {
  std::string pattern;
  bool json = false;
};

struct CheckOptions {
  std::vector<std::string> patterns;
  bool json = false;
  bool strict = false;  // warnings count as damage
  bool quiet = false;   // no progress line
  // The strict reading on the loading thread rather than beside it (the
  // output is the same; tests compare the two).
  bool inlineReading = false;
};

struct DumpOptions {
  std::string file;
  std::string output = "-";  // "-": standard output
  std::optional<SourceFormat> format;  // else by the output's extension
  bool force = false;   // replace an OUTPUT that is not empty and not a source
  bool strict = false;  // write nothing from a damaged file
  bool quiet = false;   // no progress line
  // The reading and writing on the loading thread rather than beside it
  // (the output is the same; tests compare the two).
  bool inlineReading = false;
};

struct PackOptions {
  std::string source;  // "-": standard input
  std::string output;
  std::optional<SourceFormat> format;  // else by the source's extension
  bool force = false;   // replace an OUTPUT that is not a dictionary file of this key
  bool strict = false;  // every warning is an error
  bool quiet = false;   // no progress, summary line or warnings (unless strict)
  bool allowEmpty = false;  // write a dictionary from a source without records or header
  std::size_t pieceSize = 0;  // bytes read at a time; 0 for the usual (tests read in tiny pieces)
  // The records are analysed and serialized on the reading thread, as when
  // no second thread can be started (tests compare the two).
  bool oneThread = false;
};

struct DiffOptions {
  std::string oldPattern, newPattern;
  bool json = false;  // JSON Lines
  bool stat = false;  // counts only
};

int Command_Lookup(const LookupOptions &options, std::ostream &out, std::ostream &err);
int Command_Info(const InfoOptions &options, std::ostream &out, std::ostream &err);
int Command_Check(const CheckOptions &options, std::ostream &out, std::ostream &err);
int Command_Dump(const DumpOptions &options, std::ostream &out, std::ostream &err);
int Command_Pack(const PackOptions &options, std::ostream &out, std::ostream &err);
int Command_Diff(const DiffOptions &options, std::ostream &out, std::ostream &err);

// "kivdict 0.1.0" and the key's fingerprint, two lines.
std::string Tool_VersionText(const char *version, bool sampleKey);

}  // namespace kivdict::tool
