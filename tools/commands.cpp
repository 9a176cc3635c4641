// The subcommands: each loads or reads what it needs, prints its results on
// out and every problem on err, prefixed with the program name, and maps the
// outcome to an exit code.
#include "tools/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "source/dict_source.h"
#include "tools/host_text.h"
#include "tools/record_view.h"
#include "tools/source_json.h"
#include "tools/status_text.h"
#include "tools/system_dictionary.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

const char kProgram[] = "kivdict: ";

std::string Quote(const std::string &text) { return "\"" + Utf8_Printable(text) + "\""; }

// Loads the pattern; reports a bad pattern, no match and every failing file.
// Returns kExitOk when everything loaded, kExitFailure when some file failed
// (what did load is still usable), and sets fatal when nothing can follow.
int LoadPattern(SystemDictionary &dictionary, const std::string &pattern, std::ostream &err,
                LoadReport &report, bool &fatal) {
  fatal = true;
  const std::string problem = Pattern_Problem(pattern);
  if (!problem.empty()) {
    err << kProgram << "bad pattern " << Quote(pattern) << ": " << problem << '\n';
    return kExitUsage;
  }
  report = dictionary.Load(pattern);
  if (report.status == KIVDICT_E_NO_MATCH) {
    err << kProgram << "no file matches " << Quote(pattern) << ": "
        << Status_Describe(report.status) << '\n';
    return kExitFailure;
  }
  if (report.files.empty()) {
    err << kProgram << "only directories match " << Quote(pattern) << ", no dictionary files ("
        << Status_Describe(report.status) << ")\n";
    return kExitFailure;
  }
  fatal = false;
  if (report.status == KIVDICT_OK) return kExitOk;
  for (const FileLoad &file : report.files) {
    if (file.status != KIVDICT_OK) {
      err << kProgram << Quote(file.path) << " failed to load: " << Status_Describe(file.status)
          << (file.pathTooLong ? " (its path is longer than 259 bytes)" : "") << '\n';
    }
  }
  err << kProgram << report.FailedCount() << " of " << report.files.size()
      << " files failed; the loader returned " << Status_Describe(report.status) << '\n';
  return kExitFailure;
}

std::optional<std::string> ReadWholeFile(const std::string &path, std::ostream &err) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    err << kProgram << "cannot read " << Quote(path) << ": it is a directory\n";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << kProgram << "cannot open " << Quote(path) << ": " << std::strerror(errno) << '\n';
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << kProgram << "cannot read " << Quote(path) << ": " << std::strerror(errno) << '\n';
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

int Command_Lookup(const LookupOptions &options, std::ostream &out, std::ostream &err) {
  SystemDictionary dictionary;
  LoadReport report;
  bool fatal = false;
  int exitCode = LoadPattern(dictionary, options.pattern, err, report, fatal);
  if (fatal) return exitCode;

  bool firstWord = true;
  for (const std::string &word : options.words) {
    const HostWord host = HostWord_FromUtf8(word);
    if (!host.ok) {
      err << kProgram << "word " << Quote(word) << " is not valid UTF-8 (bad sequence at byte "
          << host.errorOffset + 1 << "); not looked up\n";
      exitCode = kExitFailure;
      continue;
    }
    if (!host.missing.empty()) {
      err << kProgram << "note: the host code page lacks";
      for (char32_t cp : host.missing) err << ' ' << Utf8_Encode(cp) << " (" << Utf8_CodePointName(cp) << ')';
      err << " of " << Quote(word) << "; searched with \"?\" in their place\n";
    }
    const WordLookup result = dictionary.Lookup(host.text);
    if (result.status != KIVDICT_OK) {
      err << kProgram << "lookup of " << Quote(word) << " failed: "
          << Status_Describe(result.status) << '\n';
      exitCode = kExitFailure;
      continue;
    }
    if (options.json) {
      for (const StemSourceRecord &record : result.records) {
        nlohmann::ordered_json object;
        object["word"] = word;
        object.update(RecordView_ToJson(RecordView_From(record)));
        out << object.dump() << '\n';
      }
      continue;
    }
    if (!firstWord) out << '\n';
    firstWord = false;
    const std::size_t n = result.records.size();
    out << Utf8_Printable(word) << ": ";
    if (n == 0) {
      out << "no records\n";
      continue;
    }
    out << n << (n == 1 ? " record\n" : " records\n");
    for (std::size_t i = 0; i < n; ++i) {
      out << "\n  record " << i + 1 << " of " << n << '\n';
      RecordView_PrintRows(out, RecordView_From(result.records[i]), "    ");
    }
  }
  return exitCode;
}

int Command_Info(const InfoOptions &options, std::ostream &out, std::ostream &err) {
  SystemDictionary dictionary;
  LoadReport report;
  bool fatal = false;
  const int exitCode = LoadPattern(dictionary, options.pattern, err, report, fatal);
  if (fatal) return exitCode;

  std::uint32_t number = 0;
  const char *name = nullptr;
  const char *description = nullptr;
  const KivDictStatus infoStatus = DictDB_GetResInfo(&number, &name, &description);
  const std::string nameText = HostText_ToUtf8(name, std::strlen(name));
  const std::string descriptionText = HostText_ToUtf8(description, std::strlen(description));
  const std::size_t loaded = report.files.size() - report.FailedCount();

  if (options.json) {
    nlohmann::ordered_json object;
    object["pattern"] = options.pattern;
    object["status"] = report.status;
    object["status_name"] = Status_Text(report.status).name;
    object["files_found"] = report.files.size();
    object["files_loaded"] = loaded;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const FileLoad &file : report.files) {
      files.push_back({{"path", file.path},
                       {"status", file.status},
                       {"status_name", Status_Text(file.status).name}});
    }
    object["files"] = files;
    object["number"] = number;
    object["name"] = nameText;
    object["description"] = descriptionText;
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    out << "pattern      " << Utf8_Printable(options.pattern) << '\n'
        << "files        " << report.files.size() << " found, " << loaded << " loaded\n";
    for (const FileLoad &file : report.files) {
      out << "  " << (file.status == KIVDICT_OK ? "loaded  " : "FAILED  ") << Utf8_Printable(file.path);
      if (file.status != KIVDICT_OK) out << "  " << Status_Describe(file.status);
      out << '\n';
    }
    out << "status       " << Status_Describe(report.status) << '\n'
        << "number       " << number << '\n'
        << "name         " << nameText << '\n'
        << "description  " << descriptionText << '\n';
  }
  if (infoStatus != KIVDICT_OK) {
    err << kProgram << "DictDB_GetResInfo returned " << Status_Describe(infoStatus) << '\n';
    return kExitFailure;
  }
  return exitCode;
}

int Command_Dump(const std::string &file, std::ostream &out, std::ostream &err) {
  const std::optional<std::string> bytes = ReadWholeFile(file, err);
  if (!bytes) return kExitFailure;
  const std::optional<std::string> plaintext = DictSource_Decrypt(*bytes);
  if (!plaintext) {
    err << kProgram << Quote(file) << " is not a dictionary file: its size (" << bytes->size()
        << " bytes) is not a whole number of 16-byte blocks\n";
    return kExitFailure;
  }
  const DictSourceParseResult parsed = DictSource_Parse(*plaintext);
  if (!parsed.ok) {
    // A wrong key garbles everything from the first block on, so the header
    // is where it shows.
    err << kProgram << "cannot read " << Quote(file) << ": " << parsed.error << " (at byte "
        << parsed.errorOffset << " of the decrypted contents); "
        << (parsed.errorOffset == 0
                ? "it is not a dictionary file, or it was encrypted with another key\n"
                : "the file is damaged\n");
    return kExitFailure;
  }
  const SourceWriteResult written = DictSource_ToJsonLines(parsed.source);
  out << written.text;
  for (const std::string &note : written.notes) {
    err << kProgram << "note: " << Utf8_Printable(file) << ": " << note << '\n';
  }
  if (!written.faithful) {
    err << kProgram << Quote(file)
        << ": some texts cannot be written as they are stored (see above)\n";
    return kExitFailure;
  }
  return kExitOk;
}

int Command_Pack(const std::string &source, const std::string &output, std::ostream &,
                 std::ostream &err) {
  const std::optional<std::string> text = ReadWholeFile(source, err);
  if (!text) return kExitFailure;
  const SourceReadResult read = DictSource_FromJsonLines(*text);
  if (!read.ok) {
    err << kProgram << Utf8_Printable(source) << ':' << read.line;
    if (read.column != 0) err << ':' << read.column;
    err << ": " << read.error << '\n';
    return kExitFailure;
  }
  errno = 0;
  if (!DictSource_WriteFile(output, read.source)) {
    err << kProgram << "cannot write " << Quote(output) << ": "
        << (errno != 0 ? std::strerror(errno) : "unknown error") << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace kivdict::tool
