// What the subcommands share: loading a pattern with every file's fate
// told, telling whether bytes are a dictionary file of this key or a source,
// and refusing a standard output that is one of a command's inputs.
#include "tools/command_support.h"

#include <cstring>
#include <string_view>

#include "source/dict_source.h"
#include "tools/commands.h"
#include "tools/pattern.h"
#include "tools/source_format.h"
#include "tools/status_text.h"
#include "tools/utf8.h"
#include "tools/wording.h"

namespace kivdict::tool {

int LoadPattern(SystemDictionary &dictionary, const std::string &pattern, std::ostream &err,
                PatternLoad &load, bool &fatal, bool tell, const LoadProgress &progress,
                const LoadTap *tap) {
  fatal = true;
  const std::string problem = Pattern_Problem(pattern);
  if (!problem.empty()) {
    err << kProgram << "bad pattern " << Quote(pattern) << ": " << problem << '\n';
    return kExitUsage;
  }
  load = PatternLoad{};
  load.report = dictionary.Load(pattern, progress, tap);
  const LoadReport &report = load.report;
  if (report.status == KIVDICT_E_NO_MATCH) {
    err << kProgram << "no file matches " << Quote(pattern) << ": "
        << Status_Describe(report.status) << '\n';
    return kExitFailure;
  }
  if (report.files.empty()) {
    err << kProgram << "only directories match " << Quote(pattern)
        << "; there is no dictionary file to load\n";
    return kExitFailure;
  }
  fatal = false;
  for (const FileLoad &file : report.files) {
    load.diagnoses.push_back(Diagnose_Load(file));
    const FileDiagnosis &diagnosis = load.diagnoses.back();
    switch (diagnosis.state) {
      case FileState::kWhole: ++load.whole; continue;
      case FileState::kDamaged: ++load.damaged; break;
      case FileState::kFailed: ++load.failed; break;
    }
    if (tell) TellFileDiagnosis(file, diagnosis, err);
  }
  if (load.failed == 0 && load.damaged == 0) return kExitOk;
  if (tell) {
    const std::size_t total = report.files.size();
    err << kProgram;
    if (load.failed > 0) {
      err << load.failed << " of " << Count(total, "file", "files") << " failed to load";
      if (load.damaged > 0) err << ", " << load.damaged << ' ' << Plural(load.damaged, "is", "are");
    } else {
      err << load.damaged << " of " << Count(total, "file", "files") << ' '
          << Plural(load.damaged, "is", "are");
    }
    if (load.damaged > 0) err << " damaged";
    err << "; the loader returned " << Status_Describe(report.status) << '\n';
  }
  return kExitFailure;
}

void TellFileDiagnosis(const FileLoad &file, const FileDiagnosis &diagnosis, std::ostream &err) {
  err << kProgram << Quote(file.path)
      << (diagnosis.state == FileState::kFailed
              ? " failed to load (" + std::string(Status_Text(file.status).name) + "): "
              : std::string(" is damaged: "));
  for (std::size_t i = 0; i < diagnosis.problems.size(); ++i) {
    err << (i > 0 ? "; " : "") << diagnosis.problems[i];
  }
  err << '\n';
  for (const std::string &detail : diagnosis.details) err << kProgram << "  " << detail << '\n';
}

bool IsDictionaryOfThisKey(const std::string &bytes) {
  if (bytes.size() < format::kBlockSize) return false;
  const std::optional<std::string> first = DictSource_Decrypt(bytes.substr(0, format::kBlockSize));
  return first && first->compare(0, format::kMagicSize,
                                 reinterpret_cast<const char *>(format::kMagic),
                                 format::kMagicSize) == 0;
}

namespace {

// True when bytes are UTF-8 but for a character that their end cuts short.
bool IsUtf8UpToTheCut(const std::string &bytes) {
  const std::size_t at = Utf8_FirstBadByte(bytes);
  if (at == std::string::npos) return true;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0                          ? 4
                                                                               : 0;
  if (length == 0 || bytes.size() - at >= length) return false;
  for (std::size_t k = at + 1; k < bytes.size(); ++k) {
    if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

bool StartsLikeSource(const std::string &bytes) {
  if (bytes.find('\0') != std::string::npos || !IsUtf8UpToTheCut(bytes)) return false;
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::string_view text = bytes;
  std::size_t at = 0;
  for (;;) {
    if (text.substr(at, kByteOrderMark.size()) == kByteOrderMark) {
      at += kByteOrderMark.size();
    } else if (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) {
      ++at;
    } else {
      break;
    }
  }
  if (at == text.size()) return false;
  if (text[at] == '{') return true;
  const bool quoted = text[at] == '"';
  if (quoted) ++at;
  // The first cells of a source's first row: its column row, or a resource
  // row before it.
  const auto startsWith = [&](std::string_view cell) {
    if (text.substr(at, cell.size()) != cell) return false;
    std::size_t end = at + cell.size();
    if (quoted && end < text.size() && text[end++] != '"') return false;
    return end == text.size() || std::strchr(",\t\r\n", text[end]) != nullptr;
  };
  if (startsWith("headword")) return true;
  for (const HeaderField &field : kHeaderFields) {
    if (startsWith(field.name)) return true;
  }
  return false;
}

bool StandardOutput_IsInput(const FileIdentity &input, const std::string &name,
                            const char *command, std::ostream &err) {
  if (!File_IdentityOfStandardOutput().Same(input)) return false;
  err << kProgram << "standard output is " << name << ", which is also an input of " << command
      << "; it writes nothing\n";
  return true;
}

bool StandardOutput_IsInLoad(const PatternLoad &load, const char *command, std::ostream &err) {
  const FileIdentity output = File_IdentityOfStandardOutput();
  if (!output.exists) return false;
  for (const FileLoad &file : load.report.files) {
    if (StandardOutput_IsInput(File_IdentityOfPath(file.path), Quote(file.path), command, err)) {
      return true;
    }
  }
  return false;
}

std::string Tool_VersionText(const char *version, bool sampleKey) {
  const std::string fingerprint = DictSource_KeyFingerprint();
  return std::string("kivdict ") + version + "\nkey fingerprint " +
         (fingerprint.empty() ? std::string("unknown (the cipher cannot be set up)") : fingerprint) +
         (sampleKey ? " (the sample key)" : "");
}

}  // namespace kivdict::tool
