// pack: a dictionary file from its source. It does not replace a file until
// the new one is complete on disk (file_output.h), nor write over its own
// input (nor print into it), nor replace a file that is not a dictionary
// file of this key, nor write an empty dictionary from an empty source,
// unless it is told to.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/file_input.h"
#include "tools/file_output.h"
#include "tools/progress.h"
#include "tools/source_format.h"
#include "tools/source_stream.h"
#include "tools/source_warnings.h"
#include "tools/utf8.h"
#include "tools/wording.h"

namespace kivdict::tool {
namespace {

// The plaintext of the file being written, in chunks of a fixed size (whole
// blocks), which it grows by without ever being copied: it needs little more
// than its own size, where a string that doubles needs up to three times.
class ChunkedPlaintext {
 public:
  static constexpr std::size_t kChunk = std::size_t{4} << 20;
  static_assert(kChunk % format::kBlockSize == 0);

  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (size_ == chunks_.size() * kChunk) {
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
      }
      const std::size_t at = size_ % kChunk;
      const std::size_t take = std::min(bytes.size(), kChunk - at);
      std::memcpy(chunks_.back().get() + at, bytes.data(), take);
      size_ += take;
      bytes.remove_prefix(take);
    }
  }
  std::size_t size() const { return size_; }

  // Pads the plaintext with zero bytes to whole blocks; its chunks in order.
  std::vector<std::span<char>> Padded() {
    Append(std::string(format::PaddedSize(size_) - size_, '\0'));
    std::vector<std::span<char>> pieces;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      pieces.emplace_back(chunks_[i].get(), std::min(kChunk, size_ - i * kChunk));
    }
    return pieces;
  }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t size_ = 0;
};

// The records' warnings as pack prints them, each its line and its message,
// kept one behind the other in blocks that are never copied: a source with a
// warning on every line costs little more than the warnings' text.
class RecordWarnings {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  void Add(std::size_t line, std::string_view message) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < message.size()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlock, message.size()));
    }
    std::string &block = blocks_.back();
    const std::size_t at = block.size();
    block.append(message);
    warnings_.push_back({line, std::string_view(block.data() + at, message.size())});
  }
  std::size_t size() const { return warnings_.size(); }
  std::size_t line(std::size_t w) const { return warnings_[w].line; }
  std::string_view message(std::size_t w) const { return warnings_[w].message; }

 private:
  struct Kept {
    std::size_t line;
    std::string_view message;  // in one of blocks_, which never grows past its room
  };
  std::vector<std::string> blocks_;
  std::vector<Kept> warnings_;
};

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
  const std::string &sourceName = input.name();
  const std::string printableName = Utf8_Printable(sourceName);
  progress.Phase(kProgram + std::string("reading ") + printableName);
  const SourceFormat format = options.format.value_or(
      options.source == "-" ? SourceFormat::kJsonLines : SourceFormat_FromPath(options.source));
  // The source is read in pieces, and each record checked and serialized as
  // soon as it is read, and let go: what pack holds is the line at hand and
  // the file's bytes.
  HeadwordTracker headwords;  // its places are the records' lines
  headwords.NextSource([](std::size_t line) { return "line " + std::to_string(line); });
  // The header's warnings stay in analysis, the records' move to
  // recordWarnings as soon as they are found.
  SourceAnalysis analysis;
  RecordWarnings recordWarnings;
  ChunkedPlaintext plaintext;
  std::string serialized;  // the record at hand
  std::size_t entries = 0;
  bool headerWritten = false;
  std::size_t headerWarnings = 0;  // the first ones: their lines are known once read
  const auto writeHeader = [&](const DictSourceHeader &header) {
    if (headerWritten) return;
    serialized.clear();
    DictSource_AppendHeader(serialized, header);
    plaintext.Append(serialized);
    Source_AnalyseHeader(header, analysis);
    headerWarnings = analysis.warnings.size();
    headerWritten = true;
  };
  bool dictionary = false;
  SourceStreamOptions streaming;
  if (options.pieceSize != 0) streaming.pieceSize = options.pieceSize;
  // Other bytes that are no source are the readers' to name, with their line.
  streaming.refuseHead = [&](std::string_view head) {
    return dictionary = IsDictionaryOfThisKey(std::string(head));
  };
  // Reading and parsing are one pass: the line tells how far it has come.
  streaming.progress = [&](std::size_t line, std::uint64_t bytes) {
    std::string text = kProgram + std::string("reading ") + printableName + ": " +
                       std::to_string(bytes >> 20) + " MiB";
    if (!dictionary) text += ", line " + std::to_string(line);
    progress.Show(text);
  };
  const SourceStreamResult streamed = Source_ReadStream(
      [&input](char *buffer, std::size_t size, int *error) {
        return input.ReadSome(buffer, size, error);
      },
      format,
      [&](const DictSourceHeader &header, const DictSourceRecord &record, std::size_t index,
          std::size_t line, const std::vector<std::size_t> &entryLines) {
        writeHeader(header);
        Source_AnalyseRecord(record, index, headwords, line, analysis);
        for (std::size_t w = headerWarnings; w < analysis.warnings.size(); ++w) {
          const std::size_t entry = analysis.warnings[w].entry;
          recordWarnings.Add(
              entry != kNoIndex && entry < entryLines.size() ? entryLines[entry] : line,
              analysis.warnings[w].message);
        }
        analysis.warnings.resize(headerWarnings);
        serialized.clear();
        DictSource_AppendRecord(serialized, record);
        plaintext.Append(serialized);
        entries += record.entries.size();
      },
      streaming);
  progress.Clear();
  switch (streamed.end) {
    case SourceStreamResult::End::kRead: break;
    case SourceStreamResult::End::kReadFailed:
      err << kProgram << "cannot read " << Quote(sourceName) << ": "
          << std::strerror(streamed.error) << '\n';
      return kExitFailure;
    case SourceStreamResult::End::kLineTooLong:
      err << kProgram << printableName << ':' << streamed.line << ": the line is longer than "
          << (kMaxSourceLine >> 20)
          << " MiB, more than any record of a source needs, so pack reads no further (is it a "
             "source?)\n";
      return kExitFailure;
    case SourceStreamResult::End::kRowTooLong:
      err << kProgram << printableName << ':' << streamed.line
          << ": the row that starts on this line is longer than " << (kMaxSourceLine >> 20)
          << " MiB, more than any record of a source needs, so pack reads no further (is a "
             "quoted cell not closed?)\n";
      return kExitFailure;
    case SourceStreamResult::End::kHeadRefused:
      err << kProgram << Quote(sourceName)
          << " is a dictionary file, not a source; the arguments are pack SOURCE OUTPUT (are "
             "they swapped?)\n";
      return kExitFailure;
  }
  const SourceReadResult &read = streamed.read;
  if (!read.ok) {
    err << kProgram << printableName << ':' << read.line;
    if (read.column != 0) err << ':' << read.column;
    err << ": " << Utf8_Printable(read.error) << '\n';
    return kExitFailure;
  }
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
  progress.Clear();
  const std::size_t warnings = headerWarnings + recordWarnings.size();
  // --quiet keeps the warnings to itself, unless --strict makes them errors.
  const bool showWarnings = !options.quiet || options.strict;
  const auto show = [&](std::size_t line, std::string_view message) {
    err << kProgram << printableName;
    if (line != 0) err << ':' << line;
    err << ": warning: " << message << '\n';
  };
  for (std::size_t w = 0; w < headerWarnings && showWarnings; ++w) {
    show(HeaderWarningLine(analysis.warnings[w], read.locations), analysis.warnings[w].message);
  }
  for (std::size_t w = 0; w < recordWarnings.size() && showWarnings; ++w) {
    show(recordWarnings.line(w), recordWarnings.message(w));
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
  const std::vector<std::span<char>> ciphertext = plaintext.Padded();
  const std::size_t fileSize = plaintext.size();
  DictSource_SealPieces(ciphertext);
  if (!DictSource_EncryptPiecesInPlace(ciphertext)) {
    err << kProgram << "cannot write " << Quote(options.output)
        << ": the cipher cannot be set up\n";
    progress.Clear();
    return kExitFailure;
  }
  progress.Phase(kProgram + std::string("writing ") + Utf8_Printable(options.output) + ": " +
                 std::to_string(fileSize >> 20) + " MiB");
  for (const std::span<char> &piece : ciphertext) {
    file.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  progress.Phase(kProgram + std::string("syncing ") + Utf8_Printable(options.output) +
                 " to disk");
  const bool committed = file.Commit(&problem);
  progress.Clear();
  if (!committed) {
    err << kProgram << "cannot write " << Quote(options.output) << ": " << problem
        << (target.exists && target.regular && !file.oldFileRemoved()
                  ? "; the old file is left as it was"
                  : "") << '\n';
    return kExitFailure;
  }
  if (!file.ownershipNote().empty()) err << kProgram << "note: " << file.ownershipNote() << '\n';
  if (!options.quiet) {
    out << kProgram << "wrote " << Quote(options.output) << ": "
        << Count(records, "record", "records") << ", " << Count(entries, "entry", "entries")
        << ", " << fileSize << " bytes, " << Count(warnings, "warning", "warnings")
        << '\n';
  }
  return kExitOk;
}

}  // namespace kivdict::tool
