// lookup and info: one load of the pattern through the loader's observer,
// every file that failed or is damaged named with its reason, then the
// answers (never into a standard output that is one of the loaded files).
#include "tools/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/host_text.h"
#include "tools/record_view.h"
#include "tools/status_text.h"
#include "tools/utf8.h"

namespace kivdict::tool {

// Loads a dictionary pattern, reports what became of its files, and prints either the records of
// some words or a summary of the load. Command_Lookup and Command_Info take the same path:
// LoadPattern fills a PatternLoad, whose diagnoses match report.files by index, then a fatal
// result ends the command, then StandardOutput_IsInLoad must pass before anything goes to out.
// Messages go to err, so out carries results alone. A failed or damaged file does not stop the
// answers, but it does turn the exit code into kExitFailure. The remaining functions read files
// raw or decrypted and judge them by their first bytes.
int LoadPattern(SystemDictionary &dictionary, const std::string &pattern, std::ostream &err,
                PatternLoad &load, bool &fatal, bool tell, const LoadProgress &progress) {
  // Set before the first check, so the early returns below leave it true; it is cleared once there
  // is a list of files to diagnose.
  fatal = true;
  const std::string problem = Pattern_Problem(pattern);
  if (!problem.empty()) {
    err << kProgram << "bad pattern " << Quote(pattern) << ": " << problem << '\n';
    return kExitUsage;
  }
  // Starts from empty, so that the counts and diagnoses of an earlier use of load do not add to
  // this one and the indexes stay in step with the report.
  load = PatternLoad{};
  load.report = dictionary.Load(pattern, progress);
  const LoadReport &report = load.report;
  if (report.status == KIVDICT_E_NO_MATCH) {
    err << kProgram << "no file matches " << Quote(pattern) << ": "
        << Status_Describe(report.status) << '\n';
    return kExitFailure;
  }
  // The pattern did match something here, since KIVDICT_E_NO_MATCH has returned above, yet the
  // report lists no file.
  if (report.files.empty()) {
    err << kProgram << "only directories match " << Quote(pattern)
        << "; there is no dictionary file to load\n";
    return kExitFailure;
  }
  fatal = false;
  for (const FileLoad &file : report.files) {
    // Exactly one diagnosis is pushed per file, in report order; Command_Info indexes both vectors
    // with the same i. The reference taken next holds only until the following push_back, which
    // may move the elements.
    load.diagnoses.push_back(Diagnose_Load(file));
    const FileDiagnosis &diagnosis = load.diagnoses.back();
    // The continue belongs to the for loop, so a whole file skips the message below, while break
    // only leaves the switch and goes on to it.
    switch (diagnosis.state) {
      case FileState::kWhole: ++load.whole; continue;
      case FileState::kDamaged: ++load.damaged; break;
      case FileState::kFailed: ++load.failed; break;
    }
    if (tell) TellFileDiagnosis(file, diagnosis, err);
  }
  // The exit code rests on the diagnoses, so a file that loaded with losses counts as much as one
  // that failed.
  if (load.failed == 0 && load.damaged == 0) return kExitOk;
  if (tell) {
    const std::size_t total = report.files.size();
    err << kProgram;
    // Builds one sentence from the counts. With 5 files, 1 failed and 2 damaged it reads "1 of 5
    // files failed to load, 2 are damaged"; with 1 file, damaged, "1 of 1 file is damaged". The
    // word "damaged" is added after both branches because both may need it.
    if (load.failed > 0) {
      err << load.failed << " of " << total << (total == 1 ? " file" : " files")
          << " failed to load";
      if (load.damaged > 0) err << ", " << load.damaged << (load.damaged == 1 ? " is" : " are");
    } else {
      err << load.damaged << " of " << total << (total == 1 ? " file" : " files")
          << (load.damaged == 1 ? " is" : " are");
    }
    if (load.damaged > 0) err << " damaged";
    err << "; the loader returned " << Status_Describe(report.status) << '\n';
  }
  return kExitFailure;
}

void TellFileDiagnosis(const FileLoad &file, const FileDiagnosis &diagnosis, std::ostream &err) {
  // The status name is given for a failed file only; a damaged one did load, so its problems alone
  // explain it.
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

// Returns the plaintext of the file's whole blocks, or nullopt with *problem set by whichever step
// failed.
std::optional<std::string> ReadDecryptedBlocks(const std::string &path, std::string *problem) {
  std::optional<std::string> bytes = ReadWholeFile(path, problem);
  if (!bytes) return std::nullopt;
  // Drops a partial last block before decrypting: with 16-byte blocks, a file of 35 bytes is cut
  // to 32. A file shorter than a block becomes empty.
  bytes->resize(bytes->size() - bytes->size() % format::kBlockSize);
  std::optional<std::string> plaintext = DictSource_Decrypt(*bytes);
  if (!plaintext) *problem = "the cipher cannot be set up";
  return plaintext;
}

// Reads until end of file and returns the raw bytes, or nullopt with the reason in *problem. An
// empty file is a success with an empty string, which callers must keep apart from nullopt.
std::optional<std::string> ReadWholeFile(const std::string &path, std::string *problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = "cannot open " + Quote(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  struct stat st {};
  // If fstat fails, reading is still tried and its own error is reported. A directory opens
  // without error when read-only, so it is caught here to give a plain message.
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      *problem = "cannot read " + Quote(path) + ": it is a directory";
      return std::nullopt;
    }
    // The size only saves reallocations. The loop below decides the length, so a file that grows
    // or shrinks meanwhile, or a pipe without a size, is read to its real end.
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the call before it read anything; nothing is lost by trying again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Kept before close and the string building, either of which may change errno.
      const int error = errno;
      ::close(fd);
      *problem = "cannot read " + Quote(path) + ": " + std::strerror(error) + " (at byte " +
                 std::to_string(bytes.size()) + ")";
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

namespace {

bool IsRegularFile(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives the extension with its dot, or "" without one. A dot before the last slash belongs to a
// directory: "dicts.d/base" gives "", "dicts/base.dic" gives ".dic".
std::string ExtensionOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

}  // namespace

std::string Pattern_ForFilesLike(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "*" +
         ExtensionOf(path);
}

// Detects a wildcard that the shell replaced by file names. If *.dic became a.dic b.dic, the
// pattern arrives as a.dic and b.dic is taken for the first word. Returns the advice for the first
// word that gives this away, or "" when nothing does.
std::string ShellExpansion_Hint(const std::string &pattern, const std::vector<std::string> &others) {
  // A wildcard still in the pattern shows that the shell left it alone, and a pattern that names
  // no regular file cannot be the first name of an expansion.
  if (pattern.find_first_of("*?") != std::string::npos || !IsRegularFile(pattern)) return "";
  const std::string extension = ExtensionOf(pattern);
  for (const std::string &other : others) {
    if (!IsRegularFile(other)) continue;
    // Two files without an extension are not alike for that reason, hence the test for empty. When
    // the extensions do not settle it, the word's first block is read and tried with the key.
    if ((!extension.empty() && ExtensionOf(other) == extension) ||
        IsDictionaryOfThisKey(ReadFirstBytes(other, format::kBlockSize))) {
      return "PATTERN " + Quote(pattern) + " has no wildcard, and " + Quote(other) +
             " is a file like it: did the shell expand the pattern? Quote it, so that the "
             "shell leaves the wildcards to kivdict: '" + Pattern_ForFilesLike(pattern) + "'";
    }
  }
  return "";
}

bool IsDictionaryOfThisKey(const std::string &bytes) {
  // Less than a block cannot be decrypted, so empty or very short input, such as ReadFirstBytes
  // gives for an unreadable file, is simply no.
  if (bytes.size() < format::kBlockSize) return false;
  const std::optional<std::string> first = DictSource_Decrypt(bytes.substr(0, format::kBlockSize));
  // An empty optional, from a cipher that could not be set up, also gives false, so false does not
  // prove that the key is another one.
  return first && first->compare(0, format::kMagicSize,
                                 reinterpret_cast<const char *>(format::kMagic),
                                 format::kMagicSize) == 0;
}

namespace {

// True when bytes are UTF-8 but for a character that their end cuts short.
bool IsUtf8UpToTheCut(const std::string &bytes) {
  const Utf8DecodeResult decoded = Utf8_Decode(bytes);
  if (decoded.ok) return true;
  // The decoder's error offset is where the bad character starts; all before it is valid. The high
  // bits of that lead byte tell how long the character should be.
  const std::size_t at = decoded.errorOffset;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0                          ? 4
                                                                               : 0;
  // A lead byte that starts no character is a fault, and so is a character whose bytes are all
  // there. E3 81 at the very end passes: the lead asks for 3 bytes and only 2 are left.
  if (length == 0 || bytes.size() - at >= length) return false;
  // The bytes that are present must still be continuation bytes, or the fault is not due to the
  // cut.
  for (std::size_t k = at + 1; k < bytes.size(); ++k) {
    if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

bool StartsLikeSource(const std::string &bytes) {
  // Refusing NUL also matters to the strchr calls below: strchr finds the terminator when asked
  // for NUL, so a NUL byte would pass for a blank or a separator.
  if (bytes.find('\0') != std::string::npos || !IsUtf8UpToTheCut(bytes)) return false;
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::string_view text = bytes;
  std::size_t at = 0;
  for (;;) {
    // At the end of text the substr is empty and matches nothing, so the loop ends by the else
    // branch with at equal to the size.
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
  for (const std::string_view cell : {"headword", "version", "number", "name", "description"}) {
    // The separator test below makes this match a whole cell: "name,description" passes on "name",
    // but "names,x" does not, because an s follows.
    if (text.substr(at, cell.size()) != cell) continue;
    std::size_t end = at + cell.size();
    // The increment steps over the closing quote, so the next test sees the separator. When the
    // bytes end right after the cell there is no quote to check, and the cut cell is accepted.
    if (quoted && end < text.size() && text[end++] != '"') continue;
    if (end == text.size() || std::strchr(",\t\r\n", text[end]) != nullptr) return true;
  }
  return false;
}

// Returns at most count bytes, fewer when the file is shorter. A file that cannot be opened gives
// "", the same as an empty one.
std::string ReadFirstBytes(const std::string &path, std::size_t count) {
  std::string bytes(count, '\0');
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  std::fclose(file);
  return bytes;
}

bool StandardOutput_IsInput(const FileIdentity &input, const std::string &name,
                            const char *command, std::ostream &err) {
  if (!File_IdentityOfStandardOutput().Same(input)) return false;
  err << kProgram << "standard output is " << name << ", which is also an input of " << command
      << "; it writes nothing\n";
  return true;
}

bool StandardOutput_IsInLoad(const PatternLoad &load, const char *command, std::ostream &err) {
  // Asked once up front: without an identity for standard output there is nothing to compare, and
  // the files need not be examined.
  const FileIdentity output = File_IdentityOfStandardOutput();
  if (!output.exists) return false;
  for (const FileLoad &file : load.report.files) {
    // Stops at the first match, so the refusal is told once even if more files share that
    // identity.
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

int Command_Lookup(const LookupOptions &options, std::ostream &out, std::ostream &err) {
  // Checked before the load, since an expanded pattern would load one file and look up the other
  // file names as words.
  const std::string hint = ShellExpansion_Hint(options.pattern, options.words);
  if (!hint.empty()) {
    err << kProgram << hint << '\n';
    return kExitUsage;
  }
  SystemDictionary dictionary;
  PatternLoad load;
  bool fatal = false;
  // Starts from the load's result and from here on can only become kExitFailure, so words that are
  // found do not hide a failed or damaged file.
  int exitCode = LoadPattern(dictionary, options.pattern, err, load, fatal);
  if (fatal) return exitCode;
  if (StandardOutput_IsInLoad(load, "lookup", err)) return kExitFailure;

  bool firstWord = true;
  for (const std::string &word : options.words) {
    const HostWord host = HostWord_FromUtf8(word);
    if (!host.ok) {
      // The offset counts from 0 and the message from 1. The word is skipped, but those after it
      // are still looked up.
      err << kProgram << "word " << Quote(word) << " is not valid UTF-8 (bad sequence at byte "
          << host.errorOffset + 1 << "); not looked up\n";
      exitCode = kExitFailure;
      continue;
    }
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
    // One word without records fails the whole run, even when the others have some.
    if (n == 0) exitCode = kExitFailure;  // as grep: nothing found is 1
    if (options.json) {
      // In JSON mode the miss is told on err, because out holds one object per record and a miss
      // has none.
      if (n == 0) err << kProgram << "no records for " << Quote(word) << '\n';
      for (const StemSourceRecord &record : result.records) {
        nlohmann::ordered_json object;
        object["word"] = word;
        object.update(RecordView_ToJson(RecordView_From(record)));
        out << object.dump() << '\n';
      }
      continue;
    }
    // Puts a blank line between the blocks of two words. The flag is cleared only here, so words
    // skipped above leave no blank line at the top.
    if (!firstWord) out << '\n';
    firstWord = false;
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
  PatternLoad load;
  bool fatal = false;
  const int exitCode = LoadPattern(dictionary, options.pattern, err, load, fatal);
  if (fatal) return exitCode;
  if (StandardOutput_IsInLoad(load, "info", err)) return kExitFailure;
  const LoadReport &report = load.report;

  std::uint32_t number = 0;
  const char *name = nullptr;
  const char *description = nullptr;
  // Takes no dictionary argument, so it has to follow the load. Its status is looked at only after
  // the report is printed.
  const KivDictStatus infoStatus = DictDB_GetResInfo(&number, &name, &description);
  const std::string nameText = HostText_ToUtf8(name, std::strlen(name));
  const std::string descriptionText = HostText_ToUtf8(description, std::strlen(description));
  // Damaged files count as loaded: of 5 files with 1 failed and 1 damaged, 4 are loaded and 1 of
  // these is damaged.
  const std::size_t loaded = report.files.size() - load.failed;

  if (options.json) {
    nlohmann::ordered_json object;
    object["pattern"] = options.pattern;
    object["status"] = report.status;
    object["status_name"] = Status_Text(report.status).name;
    object["files_found"] = report.files.size();
    object["files_loaded"] = loaded;
    object["files_damaged"] = load.damaged;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < report.files.size(); ++i) {
      files.push_back(Diagnosis_ToJson(report.files[i], load.diagnoses[i]));
    }
    object["files"] = files;
    object["number"] = number;
    object["name"] = nameText;
    object["description"] = descriptionText;
    nlohmann::ordered_json shares = nlohmann::ordered_json::array();
    for (const FileLoad &file : report.files) {
      // Lists only files that failed and still had some part of their header read, so the array is
      // often empty but is present either way.
      if (file.status == KIVDICT_OK || !file.resource.any()) continue;
      const auto part = [](const std::optional<std::string> &text) {
        // A part that the file did not give becomes null, which differs from an empty text.
        return text ? nlohmann::ordered_json(HostText_ToUtf8(text->data(), text->size()))
                    : nlohmann::ordered_json();
      };
      shares.push_back({{"path", file.path},
                        {"number", file.resource.number},
                        {"name", part(file.resource.name)},
                        {"description", part(file.resource.description)}});
    }
    object["resource_from_failed_files"] = shares;
    // The replace handler puts a replacement character for invalid UTF-8, where the default would
    // throw; a path may hold such bytes.
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    out << "pattern      " << Utf8_Printable(options.pattern) << '\n'
        << "files        " << report.files.size() << " found, " << loaded << " loaded";
    if (load.damaged > 0) out << ", " << load.damaged << " damaged";
    out << '\n';
    for (std::size_t i = 0; i < report.files.size(); ++i) {
      const FileDiagnosis &diagnosis = load.diagnoses[i];
      const char *state = diagnosis.state == FileState::kWhole     ? "loaded  "
                          : diagnosis.state == FileState::kDamaged ? "DAMAGED "
                                                                   : "FAILED  ";
      out << "  " << state << Utf8_Printable(report.files[i].path) << '\n';
      for (const std::string &problem : diagnosis.problems) out << "          " << problem << '\n';
      for (const std::string &detail : diagnosis.details) out << "            " << detail << '\n';
    }
    // A failed file's header joins the resource information all the same;
    // each part that came from one says so.
    const auto fromFailed = [&](const std::optional<std::string> ResourceShare::*field) {
      for (const FileLoad &file : report.files) {
        // The pointer to member lets one lambda serve both name and description.
        const std::optional<std::string> &part = file.resource.*field;
        if (file.status == KIVDICT_OK || !part) continue;
        out << "               " << Quote(HostText_ToUtf8(part->data(), part->size()))
            << " from " << Quote(file.path) << ", which failed to load\n";
      }
    };
    out << "status       " << Status_Describe(report.status) << '\n' << "number       " << number;
    // The notes on the number follow it on the same line, so the line break is held back until
    // after this loop.
    for (const FileLoad &file : report.files) {
      if (file.status != KIVDICT_OK && file.resource.number) {
        out << " (from " << Quote(file.path) << ", which failed to load)";
      }
    }
    out << '\n' << "name         " << nameText << '\n';
    fromFailed(&ResourceShare::name);
    out << "description  " << descriptionText << '\n';
    fromFailed(&ResourceShare::description);
  }
  // Comes last so that the file list is still shown when the resource information could not be
  // had.
  if (infoStatus != KIVDICT_OK) {
    err << kProgram << "DictDB_GetResInfo returned " << Status_Describe(infoStatus) << '\n';
    return kExitFailure;
  }
  return exitCode;
}

}  // namespace kivdict::tool
