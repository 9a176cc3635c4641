// pack: a dictionary file from its source. It does not replace a file until
// the new one is complete on disk (file_output.h), nor write over its own
// input (nor print into it), nor replace a file that is not a dictionary
// file of this key, nor write an empty dictionary from an empty source,
// unless it is told to.
#include <cerrno>
#include <cstring>
#include <vector>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/file_input.h"
#include "tools/file_output.h"
#include "tools/progress.h"
#include "tools/source_format.h"
#include "tools/source_warnings.h"
#include "tools/utf8.h"
#include "tools/wording.h"

namespace kivdict::tool {
namespace {

// The longest line a source may have: a headword record with thousands of
// entries in one JSON line stays far below it.
constexpr std::size_t kMaxSourceLine = std::size_t{64} << 20;

// Reads everything from input; false with a message on err when a read
// fails or a line grows longer than any source needs (as /dev/zero's would,
// until memory ran out).
bool ReadSource(InputFile &input, std::string &bytes, Progress &progress, std::ostream &err) {
  std::size_t line = 1, lineLength = 0;
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    int error = 0;
    const long got = input.ReadSome(buffer.data(), buffer.size(), &error);
    if (got < 0) {
      progress.Clear();
      err << kProgram << "cannot read " << Quote(input.name()) << ": " << std::strerror(error)
          << '\n';
      return false;
    }
    if (got == 0) return true;
    const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
    bytes.append(piece);
    for (std::size_t at = 0;;) {
      const std::size_t end = piece.find('\n', at);
      if (end == std::string_view::npos) {
        lineLength += piece.size() - at;
        break;
      }
      lineLength = 0;
      ++line;
      at = end + 1;
    }
    progress.Show(kProgram + std::string("reading ") + Utf8_Printable(input.name()) + ": " +
                  std::to_string(bytes.size() >> 20) + " MiB");
    if (lineLength > kMaxSourceLine) {
      progress.Clear();
      err << kProgram << Utf8_Printable(input.name()) << ':' << line
          << ": the line is longer than " << (kMaxSourceLine >> 20)
          << " MiB, more than any record of a source needs, so pack reads no further (is it a "
             "source?)\n";
      return false;
    }
  }
}

bool LooksLikeSource(const std::string &path, const std::string &firstBytes) {
  const std::string extension = path.substr(path.rfind('.') == std::string::npos
                                                ? path.size()
                                                : path.rfind('.'));
  return StartsLikeSource(firstBytes) || extension == ".jsonl" || extension == ".csv" ||
         extension == ".tsv";
}

// Where a warning of the header stands in the source: the line of its
// field, or of the header.
std::size_t HeaderWarningLine(const SourceWarning &warning, const SourceLocations &where) {
  const HeaderField *field = HeaderField_Find(warning.field);
  return field != nullptr && field->line != nullptr ? where.*field->line : where.header;
}

}  // namespace

int Command_Pack(const PackOptions &options, std::ostream &out, std::ostream &err) {
  if (options.output == "-") {
    err << kProgram << "pack writes a file: OUTPUT cannot be \"-\" (standard output)\n";
    return kExitUsage;
  }
  InputFile input;
  std::string problem;
  if (!input.Open(options.source, &problem)) {
    err << kProgram << problem << '\n';
    return kExitFailure;
  }

  OutputTarget target;
  if (!OutputTarget_Inspect(options.output, &target, &problem)) {
    err << kProgram << "cannot write " << Quote(options.output) << ": " << problem << '\n';
    return kExitFailure;
  }
  if (target.identity.Same(input.identity())) {
    err << kProgram << "SOURCE and OUTPUT are the same file (" << Quote(options.output)
        << "); pack would replace its source, so it writes nothing\n";
    return kExitFailure;
  }
  if (StandardOutput_IsInput(input.identity(),
                             options.source == "-" ? "the file on standard input"
                                                   : Quote(options.source),
                             "pack", err) ||
      StandardOutput_IsInput(target.identity, Quote(options.output), "pack", err)) {
    return kExitFailure;
  }
  if (target.exists && target.regular && target.size > 0 && !options.force) {
    const std::string first = ReadFirstBytes(target.resolved, format::kBlockSize);
    if (!IsDictionaryOfThisKey(first)) {
      err << kProgram << Quote(options.output)
          << " exists and is not a dictionary file of this key, so pack does not replace it";
      if (LooksLikeSource(options.output, first)) {
        err << "; it looks like a source: are SOURCE and OUTPUT swapped? (pack SOURCE OUTPUT)";
      }
      err << "; use --force to replace it all the same\n";
      return kExitFailure;
    }
  }

  // The temporary file comes first, so that an output that cannot be
  // written fails before a long source is read.
  ReplacementFile file;
  if (!file.Open(target, &problem)) {
    err << kProgram << "cannot write " << Quote(options.output) << ": " << problem << '\n';
    return kExitFailure;
  }

  Progress progress(err, Progress::ErrorIsTerminal() && !options.quiet);
  std::string text;
  if (!ReadSource(input, text, progress, err)) return kExitFailure;

  const std::string &sourceName = input.name();
  // Other bytes that are no source are Source_Read's to name, with their line.
  if (IsDictionaryOfThisKey(text)) {
    progress.Clear();
    err << kProgram << Quote(sourceName)
        << " is a dictionary file, not a source; the arguments are pack SOURCE OUTPUT (are they "
           "swapped?)\n";
    return kExitFailure;
  }

  const SourceFormat format = options.format.value_or(
      options.source == "-" ? SourceFormat::kJsonLines : SourceFormat_FromPath(options.source));
  // Each record is checked and serialized as soon as it is read, and let go:
  // what pack holds is the source's text and the file's bytes.
  progress.Phase(kProgram + std::string("parsing ") + Utf8_Printable(sourceName));
  HeadwordTracker headwords;
  SourceAnalysis analysis;
  std::vector<std::size_t> warningLines;  // per warning of analysis: its line, or 0
  std::string plaintext;
  std::size_t entries = 0;
  bool headerWritten = false;
  std::size_t headerWarnings = 0;  // the first ones: their lines are known once read
  const auto writeHeader = [&](const DictSourceHeader &header) {
    if (headerWritten) return;
    DictSource_AppendHeader(plaintext, header);
    Source_AnalyseHeader(header, analysis);
    headerWarnings = analysis.warnings.size();
    warningLines.resize(headerWarnings, 0);
    headerWritten = true;
  };
  SourceReadResult read = Source_Read(
      text, format,
      [&](std::size_t line) {
        progress.Show(kProgram + std::string("parsing ") + Utf8_Printable(sourceName) +
                      ": line " + std::to_string(line));
      },
      [&](const DictSourceHeader &header, const DictSourceRecord &record, std::size_t index,
          std::size_t line, const std::vector<std::size_t> &entryLines) {
        writeHeader(header);
        Source_AnalyseRecord(record, index, headwords, "line " + std::to_string(line), analysis);
        for (std::size_t w = warningLines.size(); w < analysis.warnings.size(); ++w) {
          const std::size_t entry = analysis.warnings[w].entry;
          warningLines.push_back(entry != kNoIndex && entry < entryLines.size() ? entryLines[entry]
                                                                                : line);
        }
        DictSource_AppendRecord(plaintext, record);
        entries += record.entries.size();
      });
  progress.Clear();
  if (!read.ok) {
    err << kProgram << Utf8_Printable(sourceName) << ':' << read.line;
    if (read.column != 0) err << ':' << read.column;
    err << ": " << Utf8_Printable(read.error) << '\n';
    return kExitFailure;
  }
  std::string().swap(text);  // what is left of it is in plaintext now
  const std::size_t records = read.handedOver;
  // An empty input is more often a failed step before pack (a pipeline, an
  // export) than a wish to empty the dictionary.
  if (records == 0 && read.locations.header == 0 && !options.allowEmpty) {
    err << kProgram << Quote(sourceName)
        << " holds no record (and no header), so pack writes nothing; use --allow-empty to "
           "write an empty dictionary all the same\n";
    return kExitFailure;
  }
  writeHeader(read.source.header);  // a source without records

  progress.Phase(kProgram + std::string("checking ") + Count(records, "record", "records") +
                 " of " + Utf8_Printable(sourceName));
  for (std::size_t w = 0; w < headerWarnings; ++w) {
    warningLines[w] = HeaderWarningLine(analysis.warnings[w], read.locations);
  }
  progress.Clear();
  const std::size_t warnings = analysis.warnings.size();
  // --quiet keeps the warnings to itself, unless --strict makes them errors.
  const bool showWarnings = !options.quiet || options.strict;
  for (std::size_t w = 0; w < warnings && showWarnings; ++w) {
    err << kProgram << Utf8_Printable(sourceName);
    if (warningLines[w] != 0) err << ':' << warningLines[w];
    err << ": warning: " << analysis.warnings[w].message << '\n';
  }
  if (showWarnings && !analysis.lostCharacters.empty()) {
    err << kProgram << "note: characters the host code page lacks, each stored as \"?\": "
        << LostCharacters_Summary(analysis.lostCharacters) << '\n';
  }
  if (options.strict && warnings > 0) {
    err << kProgram << Count(warnings, "warning", "warnings")
        << " with --strict: " << Quote(options.output) << " is not written\n";
    return kExitFailure;
  }

  progress.Phase(kProgram + std::string("encrypting ") + Count(records, "record", "records"));
  std::string &ciphertext = plaintext;
  ciphertext.resize(format::PaddedSize(ciphertext.size()), '\0');
  DictSource_Seal(ciphertext);
  if (!DictSource_EncryptInPlace(ciphertext)) {
    err << kProgram << "cannot write " << Quote(options.output)
        << ": the cipher cannot be set up\n";
    progress.Clear();
    return kExitFailure;
  }
  progress.Phase(kProgram + std::string("writing ") + Utf8_Printable(options.output) + ": " +
                 std::to_string(ciphertext.size() >> 20) + " MiB");
  file.stream().write(ciphertext.data(), static_cast<std::streamsize>(ciphertext.size()));
  progress.Phase(kProgram + std::string("syncing ") + Utf8_Printable(options.output) +
                 " to disk");
  const bool committed = file.Commit(&problem);
  progress.Clear();
  if (!committed) {
    err << kProgram << "cannot write " << Quote(options.output) << ": " << problem
        << (target.exists && target.regular ? "; the old file is left as it was" : "") << '\n';
    return kExitFailure;
  }
  if (!file.ownershipNote().empty()) err << kProgram << "note: " << file.ownershipNote() << '\n';
  if (!options.quiet) {
    out << kProgram << "wrote " << Quote(options.output) << ": "
        << Count(records, "record", "records") << ", " << Count(entries, "entry", "entries")
        << ", " << ciphertext.size() << " bytes, " << Count(warnings, "warning", "warnings")
        << '\n';
  }
  return kExitOk;
}

}  // namespace kivdict::tool
