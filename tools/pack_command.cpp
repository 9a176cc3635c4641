// pack: a dictionary file from its source. It does not replace a file until
// the new one is complete on disk (file_output.h), nor write over its own
// input (nor print into it), nor replace a file that is not a dictionary
// file of this key, nor write an empty dictionary from an empty source,
// unless it is told to.
#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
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
// Each chunk joins the checksum as soon as it is full, while it is still in
// the cache.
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
      if (at + take == kChunk) sealer_.Add({chunks_.back().get(), kChunk});
    }
  }
  std::size_t size() const { return size_; }

  // Pads the plaintext with zero bytes to whole blocks and seals it (its
  // first chunk holds the header); its chunks in order.
  std::vector<std::span<char>> PaddedAndSealed() {
    Append(std::string(format::PaddedSize(size_) - size_, '\0'));
    if (size_ % kChunk != 0) sealer_.Add({chunks_.back().get(), size_ % kChunk});
    std::vector<std::span<char>> pieces;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      pieces.emplace_back(chunks_[i].get(), std::min(kChunk, size_ - i * kChunk));
    }
    if (!pieces.empty()) sealer_.Seal(pieces.front());
    return pieces;
  }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t size_ = 0;
  DictSourceSealer sealer_;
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

// What pack does with each record once it is read: its warnings (kept with
// their lines), its bytes in the plaintext, its entries counted. The reading
// hands the records over in batches to a thread of their own, which takes
// them one after the other in their order, so that reading and parsing go on
// beside it and everything comes out as it would on one thread; when no
// thread can be started, each record is taken as soon as it is handed over.
// The thread lives only while the source is read (Finish, or the
// destructor on a failure, ends it), while nothing else is going on.
class RecordPipeline {
 public:
  explicit RecordPipeline(bool oneThread) {
    headwords_.NextSource([](std::size_t line) { return "line " + std::to_string(line); });
    if (oneThread) return;
    for (auto &batch : batches_) free_.push_back(&batch);
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error &) {
      free_.clear();
    }
  }
  ~RecordPipeline() { Stop(true); }
  RecordPipeline(const RecordPipeline &) = delete;
  RecordPipeline &operator=(const RecordPipeline &) = delete;

  // Takes the record's contents, giving it those of a record taken before.
  void Add(const DictSourceHeader &header, DictSourceRecord &record, std::size_t line,
           const std::vector<std::size_t> &entryLines) {
    if (!headerKept_) {
      header_ = header;  // whole by the first record
      headerKept_ = true;
    }
    if (!worker_.joinable()) {
      Take(record, line, entryLines);
      return;
    }
    if (filling_ == nullptr) filling_ = NextFree();
    Pending &pending = filling_->records[filling_->size++];
    std::swap(pending.record, record);
    pending.line = line;
    pending.entryLines.assign(entryLines.begin(), entryLines.end());
    filling_->bytes += Bytes(pending.record);
    if (filling_->size == kBatchSize || filling_->bytes >= kBatchBytes) {
      Hand(filling_);
      filling_ = nullptr;
    }
  }

  // After the last record: waits until every record is taken.
  void Finish() {
    if (worker_.joinable()) {
      if (filling_ != nullptr && filling_->size > 0) Hand(filling_);
      filling_ = nullptr;
      Stop(false);
    }
    if (failure_) std::rethrow_exception(failure_);
  }

  // The header's bytes and warnings, once (a source without records has
  // them only after the reading).
  void WriteHeader(const DictSourceHeader &header) {
    if (headerWritten_) return;
    serialized_.clear();
    DictSource_AppendHeader(serialized_, header);
    plaintext_.Append(serialized_);
    Source_AnalyseHeader(header, analysis_);
    headerWarnings_ = analysis_.warnings.size();
    headerWritten_ = true;
  }

  // What Finish leaves.
  const SourceAnalysis &analysis() const { return analysis_; }
  std::size_t headerWarnings() const { return headerWarnings_; }
  const RecordWarnings &recordWarnings() const { return recordWarnings_; }
  ChunkedPlaintext &plaintext() { return plaintext_; }
  std::size_t entries() const { return entries_; }

 private:
  // A batch is handed over at so many records or once they hold so many
  // bytes, whichever comes first: the records on their way hold a few
  // megabytes at most, however large each is.
  static constexpr std::size_t kBatchSize = 256, kBatchBytes = std::size_t{1} << 19,
                               kBatches = 4;
  struct Pending {
    DictSourceRecord record;
    std::size_t line = 0;
    std::vector<std::size_t> entryLines;
  };
  struct Batch {
    std::array<Pending, kBatchSize> records;
    std::size_t size = 0;
    std::size_t bytes = 0;  // about what its records hold
  };

  static std::size_t Bytes(const DictSourceRecord &record) {
    std::size_t bytes = sizeof record + record.headword.size();
    for (const DictSourceEntry &entry : record.entries) {
      bytes += sizeof entry;
      for (const auto &field : kDictSourceEntryFields) {
        if (field.text != nullptr && entry.*field.text) bytes += (entry.*field.text)->size();
      }
    }
    return bytes;
  }

  void Take(const DictSourceRecord &record, std::size_t line,
            const std::vector<std::size_t> &entryLines) {
    WriteHeader(header_);
    Source_AnalyseRecord(record, records_++, headwords_, line, analysis_);
    for (std::size_t w = headerWarnings_; w < analysis_.warnings.size(); ++w) {
      const std::size_t entry = analysis_.warnings[w].entry;
      recordWarnings_.Add(
          entry != kNoIndex && entry < entryLines.size() ? entryLines[entry] : line,
          analysis_.warnings[w].message);
    }
    analysis_.warnings.resize(headerWarnings_);
    serialized_.clear();
    DictSource_AppendRecord(serialized_, record);
    plaintext_.Append(serialized_);
    entries_ += record.entries.size();
  }

  Batch *NextFree() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    if (failure_) {
      lock.unlock();
      Stop(true);
      std::rethrow_exception(failure_);
    }
    Batch *batch = free_.back();
    free_.pop_back();
    return batch;
  }

  void Hand(Batch *batch) {
    {
      const std::lock_guard lock(mutex_);
      full_.push_back(batch);
    }
    changed_.notify_all();
  }

  // Ends the thread: at once (dropping what it has not taken), or once it
  // has taken every batch handed over.
  void Stop(bool now) {
    if (!worker_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      (now ? abandon_ : closing_) = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  void Work() {
    for (;;) {
      Batch *batch = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return abandon_ || closing_ || !full_.empty(); });
        if (abandon_ || full_.empty()) return;
        batch = full_.front();
        full_.pop_front();
      }
      try {
        for (std::size_t i = 0; i < batch->size; ++i) {
          const Pending &pending = batch->records[i];
          Take(pending.record, pending.line, pending.entryLines);
        }
      } catch (...) {
        {
          const std::lock_guard lock(mutex_);
          failure_ = std::current_exception();
        }
        changed_.notify_all();
        return;
      }
      batch->size = 0;
      batch->bytes = 0;
      {
        const std::lock_guard lock(mutex_);
        free_.push_back(batch);
      }
      changed_.notify_all();
    }
  }

  // The reading thread's.
  DictSourceHeader header_;
  bool headerKept_ = false;
  Batch *filling_ = nullptr;
  // The taking thread's until Finish.
  HeadwordTracker headwords_;  // its places are the records' lines
  SourceAnalysis analysis_;    // the header's warnings; the records' go to recordWarnings_
  RecordWarnings recordWarnings_;
  ChunkedPlaintext plaintext_;
  std::string serialized_;  // the record at hand
  std::size_t records_ = 0, entries_ = 0;
  bool headerWritten_ = false;
  std::size_t headerWarnings_ = 0;  // the first ones: their lines are known once read
  // Between the two.
  std::array<Batch, kBatches> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch *> free_;
  std::deque<Batch *> full_;
  bool closing_ = false, abandon_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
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
  // soon as it is read, and let go: what pack holds is the line at hand, the
  // records on their way to the pipeline's thread and the file's bytes.
  RecordPipeline pipeline(options.oneThread);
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
      [&](const DictSourceHeader &header, DictSourceRecord &record, std::size_t,
          std::size_t line, const std::vector<std::size_t> &entryLines) {
        pipeline.Add(header, record, line, entryLines);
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
  if (read.ok) pipeline.Finish();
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
  pipeline.WriteHeader(read.source.header);  // a source without records
  const SourceAnalysis &analysis = pipeline.analysis();
  const std::size_t headerWarnings = pipeline.headerWarnings();
  const RecordWarnings &recordWarnings = pipeline.recordWarnings();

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
  const std::vector<std::span<char>> ciphertext = pipeline.plaintext().PaddedAndSealed();
  const std::size_t fileSize = pipeline.plaintext().size();
  // Each piece goes to the file as soon as it is encrypted (the file hands
  // what it was given on to the disk while the next ones are).
  const bool encrypted = DictSource_EncryptPiecesInPlace(ciphertext, [&](std::size_t piece) {
    file.stream().write(ciphertext[piece].data(),
                        static_cast<std::streamsize>(ciphertext[piece].size()));
  });
  if (!encrypted) {
    err << kProgram << "cannot write " << Quote(options.output)
        << ": the cipher cannot be set up\n";
    progress.Clear();
    return kExitFailure;
  }
  progress.Phase(kProgram + std::string("writing ") + Utf8_Printable(options.output) + ": " +
                 std::to_string(fileSize >> 20) + " MiB");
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
        << Count(records, "record", "records") << ", "
        << Count(pipeline.entries(), "entry", "entries")
        << ", " << fileSize << " bytes, " << Count(warnings, "warning", "warnings")
        << '\n';
  }
  return kExitOk;
}

}  // namespace kivdict::tool
