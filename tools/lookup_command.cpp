// lookup: one load of the pattern through the loader's observer, every file
// that failed or is damaged named with its reason, then the records of each
// word (never into a standard output that is one of the loaded files).
#include <nlohmann/json.hpp>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/host_text.h"
#include "tools/pattern.h"
#include "tools/record_view.h"
#include "tools/status_text.h"
#include "tools/wording.h"
#include "tools/utf8.h"

namespace kivdict::tool {

// Loads the pattern once, then takes the words in order. A word that fails is reported on err and
// the loop goes on; exitCode starts as the load's result and is only ever changed to kExitFailure,
// so a later success cannot hide an earlier failure.
int Command_Lookup(const LookupOptions &options, std::ostream &out, std::ostream &err) {
  // Comes before the load, so that file names taken for words cost no dictionary load.
  const std::string hint = ShellExpansion_Hint(options.pattern, options.words);
  if (!hint.empty()) {
    err << kProgram << hint << '\n';
    return kExitUsage;
  }
  SystemDictionary dictionary;
  PatternLoad load;
  bool fatal = false;
  int exitCode = LoadPattern(dictionary, options.pattern, err, load, fatal);
  if (fatal) return exitCode;
  if (StandardOutput_IsInLoad(load, "lookup", err)) return kExitFailure;

  bool firstWord = true;
  for (const std::string &word : options.words) {
    const HostWord host = HostWord_FromUtf8(word);
    if (!host.ok) {
      // errorOffset counts from 0 and the message from 1: offset 3 is reported as byte 4.
      err << kProgram << "word " << Quote(word) << " is not valid UTF-8 (bad sequence at byte "
          << host.errorOffset + 1 << "); not looked up\n";
      exitCode = kExitFailure;
      continue;
    }
    // Only a note: the word is still searched and exitCode stays as it is.
    if (!host.missing.empty()) {
      err << kProgram << "note: the host code page lacks";
      for (char32_t cp : host.missing) {
        err << ' ' << Utf8_Encode(cp) << " (" << Utf8_CodePointName(cp) << ')';
      }
      err << " of " << Quote(word) << "; searched with \"?\" in their place\n";
    }
    const WordLookup result = dictionary.Lookup(host.text);
    if (result.status != KIVDICT_OK) {
      err << kProgram << "lookup of " << Quote(word) << " failed: "
          << Status_Describe(result.status) << '\n';
      exitCode = kExitFailure;
      continue;
    }
    const std::size_t n = result.records.size();
    if (n == 0) exitCode = kExitFailure;  // as grep: nothing found is 1
    if (options.json) {
      // In JSON mode this goes to err, so that out carries nothing but one object per record.
      if (n == 0) err << kProgram << "no records for " << Quote(word) << '\n';
      for (const StemSourceRecord &record : result.records) {
        nlohmann::ordered_json object;
        object["word"] = word;
        object.update(RecordView_ToJson(RecordView_From(record)));
        // The default dump throws on invalid UTF-8; word cannot cause that, having passed the
        // check above.
        out << object.dump() << '\n';
      }
      continue;
    }
    // The blank line separates tables. Words skipped by an error leave firstWord set, so the
    // output never opens with an empty line.
    if (!firstWord) out << '\n';
    firstWord = false;
    out << Utf8_Printable(word) << ": ";
    if (n == 0) {
      out << "no records\n";
      continue;
    }
    out << Count(n, "record", "records") << '\n';
    for (std::size_t i = 0; i < n; ++i) {
      out << "\n  record " << i + 1 << " of " << n << '\n';
      RecordView_PrintRows(out, RecordView_From(result.records[i]), "    ");
    }
  }
  return exitCode;
}

}  // namespace kivdict::tool
