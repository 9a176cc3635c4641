// The dictionary file loader: merges one file into a system dictionary (its
// index and its resource information), and tells an observer, when one is
// given, how far it has got in a file and what it made of it: why a file
// failed, or where and why its records ended (the end of the file, a file cut
// short, a read error) and how much of it was kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictfile/dict_file_reader.h"
#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"
#include "platform/load_failure.h"

namespace kivdict {

// How the records of a file whose header passed came to an end.
enum class DictRecordsEnd {
  kEnd,              // at the end of the file, behind the last record only zero bytes
  kTruncated,        // the file ends inside a record, an entry or a headword length
  kHeadwordTooLong,  // a headword length larger than what the file has left
  kNoMemory,         // memory for a record or an entry ran out
  kReadError,        // a read of the file failed: systemError holds errno
};

// What the records of a file whose header passed came to. Offsets are in
// bytes of the plaintext.
struct DictRecordsSummary {
  DictRecordsEnd end = DictRecordsEnd::kEnd;
  std::uint64_t endOffset = 0;  // where the record, entry or length that ended them starts
  std::uint64_t records = 0;    // headword records read whole, empty ones not counted
  std::uint64_t newHeadwords = 0;       // of those, headwords that were new to the index
  std::uint64_t recordsNotIndexed = 0;  // records the tree did not take (memory)
  std::uint64_t entries = 0;            // entries added to the index
  std::uint64_t droppedEntries = 0;     // entries read whole but not kept
};

// What one load did. Offsets and sizes are in bytes of the plaintext; the
// summary's part is filled when the header passed and the file loaded, and
// its endOffset also with the failure kReadError: where reading the header
// stopped.
struct DictLoadReport : DictRecordsSummary {
  const char *path = nullptr;
  KivDictStatus status = KIVDICT_OK;
  DictLoadFailure failure = DictLoadFailure::kNone;  // platform/load_failure.h
  // The errno value with the failures kOpen and kReadError and the end
  // kReadError; else 0.
  int systemError = 0;
  std::uint64_t fileSize = UINT64_MAX;  // on disk, when the file opened; else unknown
  std::uint32_t version = 0;            // when the header got that far
  bool resourceMerged = false;          // a version-2 header joined the resource information
};

// An entry that the loader read to its end and did not keep: its texts need
// more bytes than its stated text-area size.
struct DictDroppedEntry {
  std::uint64_t offset = 0;       // where the entry starts
  const char *headword = nullptr;  // the record's headword, in the host code page
  std::uint32_t textAreaSize = 0;  // T as stored
  std::uint64_t textsNeed = 0;     // the sum of its stored text lengths
};

// Receives what loads do; the loader calls it on the loading thread.
class DictLoadObserver {
 public:
  virtual ~DictLoadObserver() = default;
  // Once per file, when its load has ended (path in report.path).
  virtual void FileLoaded(const DictLoadReport &report) = 0;
  // For every dropped entry, before FileLoaded of its file.
  virtual void EntryDropped(const DictDroppedEntry &) {}
  // Now and then while the records of path are read (each time the reader
  // fetches the next 64 KiB of the file): position is the plaintext offset
  // reached, fileSize the size on disk (UINT64_MAX when unknown). Positions
  // grow from call to call of one file.
  virtual void Reading(const char * /*path*/, std::uint64_t /*position*/,
                       std::uint64_t /*fileSize*/) {}
  // The plaintext of path as the reader decrypts it, from the first block
  // on: each byte once, in order, a buffer's worth at a time (offset is
  // that of bytes[0]). A load that reads its file to its last whole block
  // (every load whose records end with kEnd, kTruncated or a read error)
  // hands over all of it; one that stops before hands over less.
  virtual void Decrypted(const char * /*path*/, std::uint64_t /*offset*/,
                         const unsigned char * /*bytes*/, std::size_t /*size*/) {}
};

// Merges the file at path into dictionary: 0 when the file opened and its
// header passed, 7 (KIVDICT_E_LOAD) otherwise. A version-2 header joins the
// resource information whenever it is read through, even when the magic is
// wrong.
std::int32_t DictFile_Load(SystemDictionary &dictionary, const char *path,
                          DictLoadObserver *observer = nullptr);
// 1 when the magic and version are right; merges a version-2 header into
// dictionary. Fills the header's part of report when it is given.
std::int32_t DictFile_ReadHeader(SystemDictionary &dictionary, DictFile *reader,
                                 DictLoadReport *report = nullptr);

}  // namespace kivdict
