// The dictionary file loader: reads the plaintext that the block reader
// delivers (header, then headword records with their entries, all numbers
// 32-bit little-endian) and merges it into the system dictionary and its
// resource information.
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
#include "common/sys_dict_state.h"
#include "dictfile/dict_file_loader.h"
#include "dictfile/dict_format.h"
#include "index/index.h"
#include "text/text.h"

namespace kivdict {
namespace {

struct ReaderCloser {
  void operator()(DictFile *reader) const { DictFile_Close(reader); }
};
using ReaderPtr = std::unique_ptr<DictFile, ReaderCloser>;

bool ReadU32(DictFile *reader, std::uint32_t *value) {
  unsigned char bytes[4];
  if (DictFile_Read(bytes, 4, 1, reader) != 1) return false;
  *value = format::GetU32(bytes);
  return true;
}

// What a load counts while it reads records.
struct RecordsSummary {
  DictRecordsEnd end = DictRecordsEnd::kEnd;
  std::uint64_t endOffset = 0;
  std::uint64_t records = 0;
  std::uint64_t newHeadwords = 0;
  std::uint64_t recordsNotIndexed = 0;
  std::uint64_t entries = 0;
  std::uint64_t droppedEntries = 0;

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
  if (!ReadU32(reader, &length)) return false;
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

// Merges a file's text into a held one: an absent held text takes the file's
// as it is; otherwise a present, non-empty file text is appended behind the
// separator. Takes ownership of fileText.
void MergeText(char **held, char *fileText, const char *separator) {
  if (*held == nullptr) {
    *held = fileText;
    return;
  }
  if (fileText != nullptr && fileText[0] != '\0') {
    const std::size_t heldLength = std::strlen(*held);
    const std::size_t separatorLength = std::strlen(separator);
    const std::size_t fileLength = std::strlen(fileText);
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (heldLength < limit - separatorLength - fileLength - 1) {
      auto *joined = static_cast<char *>(
          Mem_Realloc(*held, heldLength + separatorLength + fileLength + 1));
      if (joined != nullptr) {
        std::memcpy(joined + heldLength, separator, separatorLength);
        std::memcpy(joined + heldLength + separatorLength, fileText, fileLength + 1);
        *held = joined;
      }
    }
  }
  Mem_Free(fileText);
}

// ---- entries -------------------------------------------------------------

enum class EntryResult { kEntry, kDropped, kStop };

// Fields 2 to 16 of an entry, in file order.
constexpr auto kEntryFields = format::EntryFields<StemSourceEntry, std::uint32_t, char *>();

// Shrinks an entry's block to the texts it holds, moving its text pointers
// with it. The entry stays as it is when that fails.
StemSourceEntry *TrimEntry(StemSourceEntry *entry, std::uint32_t used) {
  std::ptrdiff_t offsets[kEntryFields.size()];
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
    const auto &field = kEntryFields[i];
    offsets[i] = field.text != nullptr && entry->*field.text != nullptr
                     ? entry->*field.text - entry->textArea
                     : -1;
  }
  auto *trimmed =
      static_cast<StemSourceEntry *>(Mem_Realloc(entry, StemSourceEntry_BlockSize(used)));
  if (trimmed == nullptr) return entry;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
    if (offsets[i] >= 0) trimmed->*kEntryFields[i].text = trimmed->textArea + offsets[i];
  }
  return trimmed;
}

// The reading of one file: its reader, what it counts, and who is told.
struct FileLoad {
  DictFile *reader;
  DictLoadObserver *observer;
  RecordsSummary summary;
};

// The file ended inside the entry that starts at offset.
EntryResult Abandon(FileLoad &load, StemSourceEntry *entry, std::uint64_t offset) {
  Mem_Free(entry);
  load.summary.Stop(DictRecordsEnd::kTruncated, offset);
  return EntryResult::kStop;
}

// One entry: kEntry with *out set; kDropped when it was read to its end but
// its texts did not fit its text area; kStop when the file ended inside it or
// memory ran out (the file's records end there, as load.summary says).
EntryResult ReadEntry(FileLoad &load, const HeadwordRecord &record, StemSourceEntry **out) {
  *out = nullptr;
  DictFile *reader = load.reader;
  const std::uint64_t start = DictFile_Position(reader);
  std::uint32_t stated = 0;
  if (!ReadU32(reader, &stated)) return Abandon(load, nullptr, start);
  const std::uint64_t remaining = DictFile_Remaining(reader);
  const std::uint32_t area = stated > remaining ? static_cast<std::uint32_t>(remaining) : stated;
  StemSourceEntry *entry = StemSourceEntry_Allocate(area);
  if (entry == nullptr) {
    load.summary.Stop(DictRecordsEnd::kNoMemory, start);
    return EntryResult::kStop;
  }

  std::uint32_t used = 0;
  std::uint64_t need = 0;
  bool fits = true;
  for (const auto &field : kEntryFields) {
    if (field.number != nullptr) {
      if (!ReadU32(reader, &(entry->*field.number))) return Abandon(load, entry, start);
      continue;
    }
    std::uint32_t length = 0;
    if (!ReadU32(reader, &length)) return Abandon(load, entry, start);
    need += length;
    if (length == 0) continue;
    if (!fits || length > area - used) {
      fits = false;
      if (!Skip(reader, length)) return Abandon(load, entry, start);
      continue;
    }
    char *text = entry->textArea + used;
    if (DictFile_Read(text, 1, length, reader) != length) return Abandon(load, entry, start);
    if (std::memchr(text, '\0', length) == nullptr) text[length - 1] = '\0';
    DictText_FromUtf8(text);
    entry->*field.text = text;
    used += length;
  }
  if (!fits) {
    Mem_Free(entry);
    ++load.summary.droppedEntries;
    if (load.observer != nullptr) {
      DictDroppedEntry dropped;
      dropped.offset = start;
      dropped.headword = record.headword;
      dropped.textAreaSize = stated;
      dropped.textsNeed = need;
      load.observer->EntryDropped(dropped);
    }
    return EntryResult::kDropped;
  }
  if (used < area) entry = TrimEntry(entry, used);
  *out = entry;
  return EntryResult::kEntry;
}

// Reads count entries and appends them to the record's list, behind the
// entries it holds; false when the file's records end here. The entries of a
// record that is not in the index (indexed false) are read and freed with it.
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
// that cannot be read whole) and merges them into tree. A record joins the
// index once its headword and entry count are read; each entry joins its
// list once it is read whole.
void ReadRecords(FileLoad &load, DictTree *tree) {
  DictFile *reader = load.reader;
  RecordsSummary &summary = load.summary;
  for (;;) {
    const std::uint64_t start = DictFile_Position(reader);
    unsigned char lengthBytes[4] = {};
    if (DictFile_Read(lengthBytes, 4, 1, reader) != 1) {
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
    HeadwordRecord *record = HeadwordRecord_Allocate(length);
    if (record == nullptr) {
      summary.Stop(DictRecordsEnd::kNoMemory, start);
      return;
    }
    if (DictFile_Read(record->headword, 1, length, reader) != length) {
      Mem_Free(record);
      summary.Stop(DictRecordsEnd::kTruncated, start);
      return;
    }
    if (record->headword[0] == '\0') {
      Mem_Free(record);
      continue;
    }
    DictText_FromUtf8(record->headword);
    std::uint32_t count = 0;
    if (!ReadU32(reader, &count)) {
      Mem_Free(record);
      summary.Stop(DictRecordsEnd::kTruncated, start);
      return;
    }
    ++summary.records;

    auto *target = static_cast<HeadwordRecord *>(DictTree_Find(tree, record));
    HeadwordRecord *rejected = nullptr;
    if (target != nullptr) {
      Mem_Free(record);
    } else if (DictTree_Insert(tree, record) == 1) {
      target = record;
      ++summary.newHeadwords;
    } else {
      target = rejected = record;
      ++summary.recordsNotIndexed;
    }
    const bool more = ReadEntries(load, target, count, rejected == nullptr);
    if (rejected != nullptr) HeadwordRecord_Free(rejected);
    if (!more) return;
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

}  // namespace

std::int32_t DictFile_ReadHeader(DictFile *reader, DictLoadReport *report) {
  DictLoadReport ignored;
  if (report == nullptr) report = &ignored;
  report->failure = DictLoadFailure::kHeaderTruncated;
  std::int32_t result = 1;
  unsigned char magic[format::kMagicSize];
  if (DictFile_Read(magic, sizeof magic, 1, reader) != 1) return 0;
  const bool magicRight = std::memcmp(magic, format::kMagic, sizeof magic) == 0;
  if (!magicRight) result = 0;
  unsigned char reserved[format::kReservedSize];
  if (DictFile_Read(reserved, sizeof reserved, 1, reader) != 1) return 0;
  std::uint32_t version = 0;
  if (!ReadU32(reader, &version)) return 0;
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
  if (!ReadU32(reader, &number) || !ReadHeaderText(reader, &name, &noMemory) ||
      !ReadHeaderText(reader, &description, &noMemory)) {
    Mem_Free(name);
    if (noMemory) report->failure = DictLoadFailure::kNoMemory;
    return 0;
  }
  report->failure = textFailure;
  SysDictState &state = sysDictState;
  if (number > state.resourceNumber) state.resourceNumber = number;
  MergeText(&state.resourceName, name, " + ");
  MergeText(&state.resourceDescription, description, " - ");
  report->resourceMerged = true;
  return result;
}

std::int32_t DictFile_Load(const char *path, DictLoadObserver *observer) {
  DictLoadReport report;
  report.path = path;
  SysDictState &state = sysDictState;
  DictTree *tree = state.systemDictionary != nullptr ? state.systemDictionary->tree : nullptr;
  DictTree *created = nullptr;
  if (tree == nullptr) {
    created = tree = DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0);
    if (tree == nullptr) {
      return Finish(observer, report, KIVDICT_E_LOAD, DictLoadFailure::kNoMemory);
    }
  }
  DictFileOpenError openError;
  ReaderPtr reader(DictFile_Open(path, &openError));
  report.fileSize = openError.fileSize;
  if (reader == nullptr) {
    DictTree_Destroy(created);
    report.systemError = openError.systemError;
    DictLoadFailure failure = DictLoadFailure::kOpen;
    if (openError.failure == DictFileOpenFailure::kCipher) failure = DictLoadFailure::kCipher;
    if (openError.failure == DictFileOpenFailure::kNotRegular) {
      failure = DictLoadFailure::kNotRegular;
    }
    if (openError.failure == DictFileOpenFailure::kNoMemory) failure = DictLoadFailure::kNoMemory;
    return Finish(observer, report, KIVDICT_E_LOAD, failure);
  }
  if (DictFile_ReadHeader(reader.get(), &report) == 0) {
    DictTree_Destroy(created);
    return Finish(observer, report, KIVDICT_E_LOAD, report.failure);
  }
  FileLoad load{reader.get(), observer, {}};
  ReadRecords(load, tree);
  if (state.systemDictionary == nullptr) {
    auto *handle = static_cast<DictHandle *>(Mem_Calloc(1, sizeof(DictHandle)));
    if (handle == nullptr) {
      DictTree_Destroy(created);
      return Finish(observer, report, KIVDICT_E_LOAD, DictLoadFailure::kNoMemory);
    }
    handle->tree = tree;
    state.systemDictionary = handle;
  } else if (state.systemDictionary->tree == nullptr) {
    state.systemDictionary->tree = tree;
  }
  const RecordsSummary &summary = load.summary;
  report.end = summary.end;
  report.endOffset = summary.endOffset;
  report.records = summary.records;
  report.newHeadwords = summary.newHeadwords;
  report.recordsNotIndexed = summary.recordsNotIndexed;
  report.entries = summary.entries;
  report.droppedEntries = summary.droppedEntries;
  return Finish(observer, report, KIVDICT_OK, DictLoadFailure::kNone);
}

}  // namespace kivdict
