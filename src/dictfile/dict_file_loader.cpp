// The dictionary file loader: reads the plaintext that the block reader
// delivers (header, then headword records with their entries, all numbers
// 32-bit little-endian) and merges it into the system dictionary and its
// resource information.
//
// Every block comes from the system dictionary's operations
// (index/system_dictionary.h): each record is found or inserted in one walk
// of its tree, and a record or entry that does not stay (a headword already
// there, an entry dropped, a record the tree could not take) is given back
// at once. Numbers are taken straight from the reader's decrypted bytes.
//
// A dictionary file is outside input. The loader reads and writes only
// inside its own blocks and acts only on values that a read supplied whole:
//   - A header that ends early fails the file (7) and merges nothing.
//   - Header texts get a terminator behind their stored bytes, so a name
//     without its zero byte keeps all its bytes and still ends in its block.
//   - A stated length larger than what the file can still deliver is never
//     allocated: a headword that long ends the file's records; an entry's
//     text-area size T is cut to that bound (its texts come from the file,
//     so they fit all the same), and an entry block gives back any room that
//     its texts leave unused, so memory follows the bytes actually stored.
//   - An entry whose texts need more than its T bytes is read to its end and
//     dropped; the entries and records after it still load.
//   - An entry text whose stored bytes hold no zero byte is terminated on its
//     last stored byte, so that it never runs into the next text.
//   - When the file ends inside a record or an entry, or memory for one runs
//     out, the incomplete record or entry is freed and the file's records end
//     there; what was loaded before stays and the load returns 0. A record
//     counts as read once its headword and entry count are; an entry once
//     all its fields are.
//   - A read error of the file ends it where it happens, as if it were cut
//     there: the records end (0) or the header fails (7) as they would, and
//     the report names the read error and its errno value instead of a file
//     cut short.
//   - A record that the tree does not take (memory) still has its entries
//     read, to stay in step, and is then freed with them.
//   - When memory for a new tree or for the system dictionary's handle runs
//     out, the file fails (7) and none of its records is kept.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "common/allocator.h"
#include "dictfile/dict_file_loader.h"
#include "dictfile/dict_format.h"
#include "index/index.h"
#include "index/system_dictionary.h"
#include "text/text.h"

namespace kivdict {
namespace {

struct ReaderCloser {
  void operator()(DictFile *reader) const { DictFile_Close(reader); }
};
using ReaderPtr = std::unique_ptr<DictFile, ReaderCloser>;

// What a load counts while it reads records.
struct RecordsSummary : DictRecordsSummary {
  void Stop(DictRecordsEnd why, std::uint64_t offset) {
    end = why;
    endOffset = offset;
  }
};

// Reads and drops length bytes; false when the file ends first.
bool Skip(DictFile *reader, std::uint32_t length) {
  unsigned char scratch[256];
  while (length > 0) {
    const std::uint32_t chunk = length < sizeof scratch ? length : sizeof scratch;
    if (DictFile_Read(scratch, 1, chunk, reader) != chunk) return false;
    length -= chunk;
  }
  return true;
}

// ---- header --------------------------------------------------------------

// A header text as a new heap text in the host code page, or null when its
// length is 0. False when the file cannot supply it or memory runs out
// (*noMemory tells which).
bool ReadHeaderText(DictFile *reader, char **text, bool *noMemory) {
  *text = nullptr;
  std::uint32_t length = 0;
  if (!DictFile_ReadU32(reader, &length)) return false;
  if (length == 0) return true;
  if (length > DictFile_Remaining(reader)) return false;
  if (static_cast<std::size_t>(length) >= std::numeric_limits<std::size_t>::max()) return false;
  auto *bytes = static_cast<char *>(Mem_Malloc(static_cast<std::size_t>(length) + 1));
  if (bytes == nullptr) {
    *noMemory = true;
    return false;
  }
  if (DictFile_Read(bytes, 1, length, reader) != length) {
    Mem_Free(bytes);
    return false;
  }
  bytes[length] = '\0';
  DictText_FromUtf8(bytes);
  *text = bytes;
  return true;
}

// ---- entries -------------------------------------------------------------

enum class EntryResult { kEntry, kDropped, kStop };

// The reading of one file: its reader, the dictionary that its blocks come
// from, what it counts, and who is told.
struct FileLoad {
  DictFile *reader;
  SystemDictionary &dictionary;
  DictLoadObserver *observer;
  RecordsSummary summary;
};

// The file ended inside the entry that starts at offset.
EntryResult Abandon(FileLoad &load, StemSourceEntry *entry, std::uint64_t offset) {
  if (entry != nullptr) load.dictionary.Drop(entry);
  load.summary.Stop(DictRecordsEnd::kTruncated, offset);
  return EntryResult::kStop;
}

// The text area of an entry being read: its size, how much of it the texts
// so far took, what all its texts need, and whether they all fit so far.
struct TextArea {
  std::uint32_t size;
  std::uint32_t used = 0;
  std::uint64_t need = 0;
  bool fits = true;
};

// The walk over one entry's fields: the reader's decrypted bytes not yet
// handed out, [at, ready), held where the compiler can keep them while the
// texts are copied, and written back to the reader whenever it must act
// (decrypt the next block, fill its buffer, tell where it stands). Each
// field is checked against the decrypted bytes once; the blocks are
// decrypted exactly as the reader's own reads would decrypt them.
class EntryWalk {
 public:
  explicit EntryWalk(DictFile *reader) : reader_(reader) { Load(); }
  ~EntryWalk() { Store(); }
  EntryWalk(const EntryWalk &) = delete;
  EntryWalk &operator=(const EntryWalk &) = delete;

  DictFile *reader() {
    Store();
    return reader_;
  }
  // After the reader was used through reader().
  void Resume() { Load(); }

  bool U32(std::uint32_t *value) {
    if (ready_ - at_ >= 4) {
      *value = format::GetU32(at_);
      at_ += 4;
      return true;
    }
    const bool read = DictFile_ReadU32(reader(), value);
    Resume();
    return read;
  }
  // The next length decrypted bytes, handed out; null when the reader's
  // buffer does not hold them (nothing handed out then).
  const char *Bytes(std::uint32_t length) {
    const unsigned char *bytes = at_;
    if (static_cast<std::size_t>(ready_ - at_) < length) {
      const char *peeked = DictFile_Peek(reader(), length);
      Resume();
      if (peeked == nullptr) return nullptr;
      bytes = at_;
    }
    at_ += length;
    return reinterpret_cast<const char *>(bytes);
  }

 private:
  void Load() {
    at_ = reader_->buffer + reader_->next;
    ready_ = reader_->buffer + reader_->decrypted;
  }
  void Store() { reader_->next = static_cast<std::uint32_t>(at_ - reader_->buffer); }

  DictFile *reader_;
  const unsigned char *at_;
  const unsigned char *ready_;
};

// One text of an entry: its length, then its bytes into the text area,
// terminated and converted where they lie, or skipped once the texts no
// longer fit. False when the file ends inside it.
inline bool ReadEntryText(EntryWalk &walk, StemSourceEntry *entry, char **field,
                          TextArea &area) {
  std::uint32_t length = 0;
  if (!walk.U32(&length)) return false;
  area.need += length;
  if (length == 0) return true;
  if (!area.fits || length > area.size - area.used) {
    area.fits = false;
    const bool skipped = Skip(walk.reader(), length);
    walk.Resume();
    return skipped;
  }
  char *text = entry->textArea + area.used;
  // Stored bytes without a zero byte end on their last one, so that the
  // text never runs into the next. The test looks at the reader's bytes
  // when it can, not at the copy just written.
  const char *stored = walk.Bytes(length);
  if (stored != nullptr && stored[length - 1] == '\0') {
    DictText_CopyFromUtf8(text, stored, length);
  } else {
    if (stored != nullptr) {
      std::memcpy(text, stored, length);
    } else {
      const bool read = DictFile_Read(text, 1, length, walk.reader()) == length;
      walk.Resume();
      if (!read) return false;
      stored = text;
    }
    if (stored[length - 1] != '\0' && std::memchr(stored, '\0', length) == nullptr) {
      text[length - 1] = '\0';
    }
    DictText_FromUtf8(text);
  }
  *field = text;
  area.used += length;
  return true;
}

// One entry: kEntry with *out set; kDropped when it was read to its end but
// its texts did not fit its text area; kStop when the file ended inside it or
// memory ran out (the file's records end there, as load.summary says).
EntryResult ReadEntry(FileLoad &load, const HeadwordRecord &record, StemSourceEntry **out) {
  *out = nullptr;
  DictFile *reader = load.reader;
  const std::uint64_t start = DictFile_Position(reader);
  std::uint32_t stated = 0;
  if (!DictFile_ReadU32(reader, &stated)) return Abandon(load, nullptr, start);
  const std::uint64_t remaining = DictFile_Remaining(reader);
  TextArea area{stated > remaining ? static_cast<std::uint32_t>(remaining) : stated};
  StemSourceEntry *entry = load.dictionary.NewEntry(area.size);
  if (entry == nullptr) {
    load.summary.Stop(DictRecordsEnd::kNoMemory, start);
    return EntryResult::kStop;
  }
  {
    // The fields in file order, straight into their slots.
    EntryWalk walk(reader);
#define KIVDICT_READ_NUMBER(name) \
  if (!walk.U32(&entry->name)) return Abandon(load, entry, start);
#define KIVDICT_READ_TEXT(name) \
  if (!ReadEntryText(walk, entry, &entry->name, area)) return Abandon(load, entry, start);
    KIVDICT_DICT_ENTRY_FIELDS(KIVDICT_READ_NUMBER, KIVDICT_READ_TEXT)
#undef KIVDICT_READ_NUMBER
#undef KIVDICT_READ_TEXT
  }
  if (!area.fits) {
    load.dictionary.Drop(entry);
    ++load.summary.droppedEntries;
    if (load.observer != nullptr) {
      DictDroppedEntry dropped;
      dropped.offset = start;
      dropped.headword = record.headword;
      dropped.textAreaSize = stated;
      dropped.textsNeed = area.need;
      load.observer->EntryDropped(dropped);
    }
    return EntryResult::kDropped;
  }
  if (area.used < area.size) load.dictionary.TrimEntry(entry, area.used);
  *out = entry;
  return EntryResult::kEntry;
}

// Reads count entries and appends them to the record's list, behind the
// entries it holds; false when the file's records end here. The entries of a
// record that is not in the index (indexed false) are read to stay in step
// and then go with it.
bool ReadEntries(FileLoad &load, HeadwordRecord *record, std::uint32_t count, bool indexed) {
  StemSourceEntry *last = record->entries;
  while (last != nullptr && last->next != nullptr) last = last->next;
  for (std::uint32_t i = 0; i < count; ++i) {
    StemSourceEntry *entry = nullptr;
    const EntryResult result = ReadEntry(load, *record, &entry);
    if (result == EntryResult::kStop) return false;
    if (result == EntryResult::kDropped) continue;
    if (indexed) ++load.summary.entries;
    if (last != nullptr) {
      last->next = entry;
    } else {
      record->entries = entry;
    }
    last = entry;
  }
  return true;
}

// ---- records -------------------------------------------------------------

// Reads headword records up to the end of the file (or up to the first one
// that cannot be read whole) and merges them into the dictionary, finding or
// inserting each record in one walk. A record joins the index once its
// headword and entry count are read; each entry joins its list once it is
// read whole.
void ReadRecords(FileLoad &load) {
  DictFile *reader = load.reader;
  SystemDictionary &dictionary = load.dictionary;
  RecordsSummary &summary = load.summary;
  for (;;) {
    const std::uint64_t start = DictFile_Position(reader);
    unsigned char lengthBytes[4] = {};
    if (!DictFile_ReadBytes(lengthBytes, 4, reader)) {
      // The records end here. Bytes that stand behind the last record other
      // than the zero padding are a record cut short.
      const bool cut = (lengthBytes[0] | lengthBytes[1] | lengthBytes[2] | lengthBytes[3]) != 0;
      summary.Stop(cut ? DictRecordsEnd::kTruncated : DictRecordsEnd::kEnd, start);
      return;
    }
    const std::uint32_t length = format::GetU32(lengthBytes);
    if (length == 0) continue;  // an empty record is its length alone
    if (length > DictFile_Remaining(reader)) {
      summary.Stop(DictRecordsEnd::kHeadwordTooLong, start);
      return;
    }
    const ArenaMark mark = dictionary.Mark();
    HeadwordRecord *record = dictionary.NewRecord(length);
    if (record == nullptr) {
      summary.Stop(DictRecordsEnd::kNoMemory, start);
      return;
    }
    // The headword is converted as it is copied when the reader's buffer
    // holds it; the record's zero bytes behind it end it in any case.
    if (const char *stored = DictFile_Peek(reader, length); stored != nullptr) {
      DictFile_Skip(reader, length);
      if (stored[0] == '\0') {
        dictionary.Drop(record);
        continue;
      }
      DictText_CopyFromUtf8(record->headword, stored, length);
    } else {
      if (DictFile_Read(record->headword, 1, length, reader) != length) {
        dictionary.Drop(record);
        summary.Stop(DictRecordsEnd::kTruncated, start);
        return;
      }
      if (record->headword[0] == '\0') {
        dictionary.Drop(record);
        continue;
      }
      DictText_FromUtf8(record->headword);
    }
    std::uint32_t count = 0;
    if (!DictFile_ReadU32(reader, &count)) {
      dictionary.Drop(record);
      summary.Stop(DictRecordsEnd::kTruncated, start);
      return;
    }
    ++summary.records;

    bool inserted = false;
    HeadwordRecord *target = dictionary.FindOrInsert(record, &inserted);
    if (target == nullptr) {
      // No node for it: its entries are read all the same and go with it.
      ++summary.recordsNotIndexed;
      const bool more = ReadEntries(load, record, count, /*indexed=*/false);
      dictionary.DropSince(mark);
      if (!more) return;
      continue;
    }
    if (inserted) {
      ++summary.newHeadwords;
    } else {
      dictionary.Drop(record);
    }
    if (!ReadEntries(load, target, count, /*indexed=*/true)) return;
  }
}

// Tells the observer, when there is one, how the load of report.path ended.
std::int32_t Finish(DictLoadObserver *observer, DictLoadReport &report, std::int32_t status,
                    DictLoadFailure failure) {
  report.status = status;
  report.failure = failure;
  if (observer != nullptr) observer->FileLoaded(report);
  return status;
}

// Passes the reader's progress on to the observer.
struct ProgressRelay {
  DictLoadObserver *observer;
  const char *path;
  std::uint64_t fileSize;
};

void RelayProgress(void *context, std::uint64_t position) {
  const auto *relay = static_cast<const ProgressRelay *>(context);
  relay->observer->Reading(relay->path, position, relay->fileSize);
}

void RelayPlaintext(void *context, std::uint64_t offset, const unsigned char *bytes,
                    std::uint32_t size) {
  const auto *relay = static_cast<const ProgressRelay *>(context);
  relay->observer->Decrypted(relay->path, offset, bytes, size);
}

// The header's fields, as DictFile_ReadHeader reads them, into report.
std::int32_t ReadHeaderFields(SystemDictionary &dictionary, DictFile *reader,
                              DictLoadReport *report) {
  report->failure = DictLoadFailure::kHeaderTruncated;
  std::int32_t result = 1;
  unsigned char magic[format::kMagicSize];
  if (DictFile_Read(magic, sizeof magic, 1, reader) != 1) return 0;
  const bool magicRight = std::memcmp(magic, format::kMagic, sizeof magic) == 0;
  if (!magicRight) result = 0;
  unsigned char reserved[format::kReservedSize];
  if (DictFile_Read(reserved, sizeof reserved, 1, reader) != 1) return 0;
  std::uint32_t version = 0;
  if (!DictFile_ReadU32(reader, &version)) return 0;
  report->version = version;
  report->failure = magicRight ? DictLoadFailure::kNone : DictLoadFailure::kBadMagic;
  if (version == format::kVersion1) return result;
  if (version != format::kVersion2) {
    if (magicRight) report->failure = DictLoadFailure::kBadVersion;
    return 0;
  }

  std::uint32_t number = 0;
  char *name = nullptr;
  char *description = nullptr;
  bool noMemory = false;
  const DictLoadFailure textFailure = report->failure;
  report->failure = DictLoadFailure::kHeaderTruncated;
  if (!DictFile_ReadU32(reader, &number) || !ReadHeaderText(reader, &name, &noMemory) ||
      !ReadHeaderText(reader, &description, &noMemory)) {
    Mem_Free(name);
    if (noMemory) report->failure = DictLoadFailure::kNoMemory;
    return 0;
  }
  report->failure = textFailure;
  dictionary.MergeResources(number, name, description);
  report->resourceMerged = true;
  return result;
}

}  // namespace

std::int32_t DictFile_ReadHeader(SystemDictionary &dictionary, DictFile *reader,
                                 DictLoadReport *report) {
  DictLoadReport ignored;
  if (report == nullptr) report = &ignored;
  const std::int32_t result = ReadHeaderFields(dictionary, reader, report);
  // A header that a read error cut short need not be short in the file.
  if (result == 0 && report->failure == DictLoadFailure::kHeaderTruncated &&
      DictFile_ReadError(reader) != 0) {
    report->failure = DictLoadFailure::kReadError;
    report->systemError = DictFile_ReadError(reader);
    report->endOffset = DictFile_Position(reader);
  }
  return result;
}

std::int32_t DictFile_Load(SystemDictionary &dictionary, const char *path,
                          DictLoadObserver *observer) {
  DictLoadReport report;
  report.path = path;
  if (!dictionary.BeginFile()) {
    return Finish(observer, report, KIVDICT_E_LOAD, DictLoadFailure::kNoMemory);
  }
  DictFileOpenError openError;
  ReaderPtr reader(DictFile_Open(path, &openError));
  report.fileSize = openError.fileSize;
  if (reader == nullptr) {
    dictionary.AbandonFile();
    report.systemError = openError.systemError;
    return Finish(observer, report, KIVDICT_E_LOAD, openError.failure);
  }
  ProgressRelay relay{observer, path, report.fileSize};
  if (observer != nullptr) DictFile_SetPlaintext(reader.get(), RelayPlaintext, &relay);
  if (DictFile_ReadHeader(dictionary, reader.get(), &report) == 0) {
    dictionary.AbandonFile();
    return Finish(observer, report, KIVDICT_E_LOAD, report.failure);
  }
  if (observer != nullptr) DictFile_SetProgress(reader.get(), RelayProgress, &relay);
  FileLoad load{reader.get(), dictionary, observer, {}};
  ReadRecords(load);
  if (!dictionary.EndFile()) {
    dictionary.AbandonFile();
    return Finish(observer, report, KIVDICT_E_LOAD, DictLoadFailure::kNoMemory);
  }
  // A read error ends the records where a file cut short would; it is their
  // end unless memory ran out before the reads reached it.
  const int readError = DictFile_ReadError(reader.get());
  if (readError != 0 && load.summary.end != DictRecordsEnd::kNoMemory) {
    load.summary.end = DictRecordsEnd::kReadError;
  }
  static_cast<DictRecordsSummary &>(report) = load.summary;
  if (report.end == DictRecordsEnd::kReadError) report.systemError = readError;
  return Finish(observer, report, KIVDICT_OK, DictLoadFailure::kNone);
}

}  // namespace kivdict
