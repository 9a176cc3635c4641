// What became of one file of a load, told truthfully: a file that failed
// says why (the system's reason, not a regular file, not a whole number of
// blocks, another key or no dictionary file, a damaged header), and a file
// that loaded with KIVDICT_OK although something of it was lost says what:
// where loading stopped and why, how much the library loaded and how much
// stands behind the damage, and the entries it dropped.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "source/dict_source.h"
#include "tools/system_dictionary.h"

namespace kivdict::tool {

enum class FileState {
  kWhole,    // loaded, nothing lost
  kDamaged,  // loaded (KIVDICT_OK), but something of it is lost
  kFailed,   // not loaded (KIVDICT_E_LOAD)
};

const char *FileState_Name(FileState state);  // "whole", "damaged", "failed"

struct FileDiagnosis {
  FileState state = FileState::kWhole;
  // What is wrong, most important first: for a failed file its reason, for
  // a damaged one each loss. Empty for a whole file.
  std::vector<std::string> problems;
  // Further lines under the problems (the dropped entries, one a line).
  std::vector<std::string> details;
  // What the library loaded from the file (a loaded file only).
  std::uint64_t records = 0, entries = 0, newHeadwords = 0;
  std::uint64_t loadedBytes = 0;  // plaintext bytes up to where loading ended
  std::uint64_t bytesBehind = 0;  // whole-block bytes behind that point
};

// Diagnoses a file from its load report; reads at most the first block of a
// file whose header failed, to tell a plaintext or a source file from a file
// of another key.
FileDiagnosis Diagnose_Load(const FileLoad &file);

// What pack can write and the strict reading of a file holds it to: every
// stored text valid UTF-8.
extern const DictSourceTextRule kPackableText;

// Where and why the strict reading of a file stopped, for a person:
// "strict reading stops at byte 120, in record 3 ("Haus"), entry 2: text4 is
// not valid UTF-8 (...); the library keeps it as "..."".
std::string Diagnose_StrictFault(const DictSourceParseResult &parsed);
// The same as a JSON object: offset, record, entry, field, headword, error.
nlohmann::ordered_json StrictFault_ToJson(const DictSourceParseResult &parsed);

// What a second, strict reading of a loaded file's bytes found.
struct ContentsCheck {
  DictSourceSeal seal = DictSourceSeal::kNone;
  DictSourceParseResult parsed;  // read with kPackableText
};
// Reads plaintext, the decryption of a loaded file's whole blocks, strictly
// and checks its checksum; adds to diagnosis what the load could not see: a
// broken checksum, and where strict reading stops (a problem that makes a
// whole file damaged, or a detail of one already damaged).
// With visit, the records go to it one by one (after header, when given,
// has heard the header) and parsed.source holds the header only.
ContentsCheck Diagnose_Contents(
    std::string_view plaintext, FileDiagnosis &diagnosis,
    const DictSourceRecordVisitor &visit = {},
    const std::function<void(const DictSourceHeader &)> &header = {});

// Adds to diagnosis what check found, as Diagnose_Contents does.
void Diagnose_ApplyContents(const ContentsCheck &check, FileDiagnosis &diagnosis);

// The diagnosis as a JSON object: path, state, status, problems and the
// figures of the load.
nlohmann::ordered_json Diagnosis_ToJson(const FileLoad &file, const FileDiagnosis &diagnosis);

}  // namespace kivdict::tool
