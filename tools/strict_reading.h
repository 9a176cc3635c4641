// The strict reading of a dictionary file's plaintext as it comes, piece by
// piece, while the library loads the file: every record is judged, and
// visited, as soon as its bytes are there, and only the bytes of a record
// not yet whole are held. It finds what DictSource_ParseEach finds over the
// whole plaintext (with kPackableText) and what DictSource_CheckSeal says of
// it; a record that does not read cleanly is handed, with everything behind
// it, to DictSource_ParseEach at the end, which names the fault.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/dict_source.h"
#include "tools/diagnosis.h"

namespace kivdict::tool {

// An entry as stored, its texts viewing the plaintext (without their
// terminating zero), as DictSourceEntry holds them.
struct StoredEntry {
  std::uint32_t num0 = 0, num2 = 0, num9 = 0, num11 = 0, num12 = 0, num13 = 0;
  std::optional<std::string_view> text1, text3, text4, text5, text6, text7, text8, text10,
      text14;
  std::optional<std::uint32_t> textAreaSize;  // set when the texts need less
  // Bit f set: field f of kStoredEntryFields is a text known to be ASCII.
  std::uint32_t asciiTexts = 0;
  // Bit f set: field f is a text known to be UTF-8 whose every character
  // the host code page has, hostSizes[f] of them (ASCII texts included);
  // never set by a reading told not to count them.
  std::uint32_t keptTexts = 0;
  std::array<std::uint32_t, format::kEntryFieldCount> hostSizes{};
};
inline constexpr auto kStoredEntryFields =
    format::EntryFields<StoredEntry, std::uint32_t, std::optional<std::string_view>>();

// A record as stored; valid while the bytes it views are.
struct StoredRecord {
  std::string_view headword;
  bool storeTerminator = true;
  bool asciiHeadword = false;  // known to be ASCII
  std::vector<StoredEntry> entries;
};

// record as a view of source (which must outlive it).
void StoredRecord_Of(const DictSourceRecord &source, StoredRecord &record);
// record copied into out, whose strings are reused.
void StoredRecord_CopyTo(const StoredRecord &record, DictSourceRecord &out);

class StrictReading {
 public:
  // Hears each record read whole, with its number (1 for the first that
  // carries a headword, as DictSource_ParseEach counts them).
  using Visit = std::function<void(const StoredRecord &record, std::size_t number)>;
  using HeaderVisit = std::function<void(const DictSourceHeader &header)>;

  // The first skip records are read but not visited, nor is the header
  // when skip is not 0.
  explicit StrictReading(Visit visit, HeaderVisit header = {}, std::size_t skip = 0);

  // Whether the characters of the entries' texts are counted against the
  // host code page (StoredEntry::keptTexts, hostSizes); they are unless
  // told otherwise, before the first Add, by a reader that needs neither.
  void CountHostCharacters(bool count) { hostCounts_ = count; }

  // The next bytes of the plaintext, from offset 0 on.
  void Add(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  // Records visited, or passed over by skip, so far.
  std::size_t records() const { return records_; }
  // True once the header has been read (and heard, unless skip is set).
  bool headerRead() const { return headerDone_; }
  // Reads what is left and gives the verdict on all bytes added:
  // parsed.source holds the header only.
  ContentsCheck Finish();

 private:
  enum class Mode { kHeader, kRecords, kRest };
  enum class Scan { kIncomplete, kBad, kEmpty, kTaken };

  void TryHeader();
  std::size_t ReadRecords(std::string_view data);
  Scan ScanRecord(std::string_view data, std::size_t &at);
  void Take(std::size_t number);

  Visit visit_;
  HeaderVisit header_;
  std::size_t skip_;
  bool hostCounts_ = true;
  DictSourceSealCheck seal_;
  Mode mode_ = Mode::kHeader;
  std::uint64_t size_ = 0;
  // kHeader: every byte so far; kRecords: the bytes of records not yet
  // whole; kRest: every byte from restBase_ on.
  std::string window_;
  std::size_t retryAt_ = 0;  // the window's size at which a long record is tried again
  std::uint64_t windowBase_ = 0;  // the plaintext offset of window_[0]
  std::string headerBytes_;
  DictSourceHeader headerRead_;
  bool headerDone_ = false;
  std::size_t records_ = 0;
  StoredRecord record_;
};

}  // namespace kivdict::tool
