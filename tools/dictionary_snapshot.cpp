// Headwords gathered from the files of a load, and records packed as the
// lookup returned them.
#include "tools/dictionary_snapshot.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "source/dict_source.h"  // format::
#include "tools/headword_scan.h"
#include "tools/host_text.h"
#include "tools/source_warnings.h"

namespace kivdict::tool {
namespace {

// The text fields of a record in the order in which they are packed.
constexpr std::size_t kTextFields = 9;

// Calls visit with each text field of record, in that order.
template <typename Record, typename Visit>
void ForEachText(Record &record, Visit visit) {
  // Pack and PackedRecord_View both take their order from here, so the two stay in step. The
  // headword must stay first, because PackedRecords_Likeness leaves out text 0, and the number of
  // visits must equal kTextFields, by which PackedRecords_Split finds the end of a record.
  visit(record.headword);
  visit(record.text1);
  visit(record.text14);
  visit(record.text3);
  visit(record.text4);
  visit(record.text5);
  visit(record.text6);
  visit(record.text7);
  visit(record.text8);
}

template <std::size_t N>
void PackText(std::string &packed, const char (&field)[N]) {
  // A field that fills all N bytes without a terminator is packed whole; the zero pushed next
  // closes it in either case.
  packed.append(field, strnlen(field, N));
  packed.push_back('\0');
}

// Low byte first, as U16At reads it back: 0x0102 is packed as 02 01.
void PackU16(std::string &packed, std::uint16_t value) {
  packed.push_back(static_cast<char>(value & 0xFF));
  packed.push_back(static_cast<char>(value >> 8));
}

// The numbers have a fixed width and may hold zero bytes, so a search for text terminators has to
// start behind these 10 bytes.
constexpr std::size_t kNumberBytes = 4 + 3 * 2;  // num0, num2, num9, num12

void Pack(std::string &packed, const StemSourceRecord &record) {
  unsigned char num0[4];
  format::PutU32(num0, record.num0);
  packed.append(reinterpret_cast<const char *>(num0), sizeof num0);
  PackU16(packed, record.num2);
  PackU16(packed, record.num9);
  PackU16(packed, record.num12);
  ForEachText(record, [&packed](const auto &field) { PackText(packed, field); });
}

// The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the other
// half.
std::uint16_t U16At(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

HeadwordGatherer::HeadwordGatherer() {
  // The cipher is registered here, on the loading thread: afterwards the
  // thread and the loader only look it up.
  DictSource_Decrypt(std::string(format::kBlockSize, '\0'));
}

HeadwordGatherer::~HeadwordGatherer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();  // unfinished: what was not read yet is not needed
  }
  Stop();
}

void HeadwordGatherer::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    // One notification is enough, as Work on the single thread is the only waiter.
    wake_.notify_one();
  }
  // After Finish has joined the thread, the destructor's second Stop finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

void HeadwordGatherer::Add(const char *path) {
  // Compares the text with the last path only: a path that comes back after another one is queued
  // and read again, and its scan replaces the earlier one.
  if (path == last_) return;
  last_ = path;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(last_);
    wake_.notify_one();
  }
  // The thread starts with the first file, whose path is already queued by then.
  if (thread_.joinable() || threadFailed_) return;
  try {
    thread_ = std::thread(&HeadwordGatherer::Work, this);
  } catch (const std::system_error &) {
    // No second thread: Finish reads every file itself.
    threadFailed_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
}

void HeadwordGatherer::Work() {
  for (;;) {
    std::string path;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
      // The wait ends with an empty queue only when done_ is set. With done_ set and paths left,
      // the loop goes on until they are read, which is why Finish gets every queued file and the
      // destructor clears the queue first.
      if (queue_.empty()) return;
      path = std::move(queue_.front());
      queue_.pop_front();
    }
    // The file is read without the lock, so that Add on the loading thread does not wait for a
    // whole scan.
    Scan scan;
    try {
      scan.read = HeadwordScan_File(
          path,
          [&](std::string_view stored) {
            scan.hosts.push_back(HostText_FromStored(std::string(stored)));
          },
          &scan.problem);
    } catch (const std::bad_alloc &) {
      // An exception leaving the thread's function would end the process; as a failed scan it
      // reaches the caller through Finish.
      scan = Scan{false, "out of memory while reading " + path, {}};
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    scans_[path] = std::move(scan);
  }
}

bool HeadwordGatherer::Finish(const LoadReport &report, std::vector<HostHeadword> *headwords,
                              std::string *problem) {
  // Once the thread is joined, scans_ can be used below without the lock.
  Stop();
  std::vector<std::string> hosts{std::string()};
  for (const FileLoad &file : report.files) {
    if (file.status != KIVDICT_OK) continue;  // a failed file adds no records
    auto found = scans_.find(file.path);
    if (found == scans_.end()) {
      Scan scan;
      scan.read = HeadwordScan_File(
          file.path,
          [&](std::string_view stored) {
            scan.hosts.push_back(HostText_FromStored(std::string(stored)));
          },
          &scan.problem);
      found = scans_.emplace(file.path, std::move(scan)).first;
    }
    if (!found->second.read) {
      *problem = found->second.problem;
      return false;
    }
    hosts.insert(hosts.end(), std::make_move_iterator(found->second.hosts.begin()),
                 std::make_move_iterator(found->second.hosts.end()));
    scans_.erase(found);
  }
  // Several files may give the same headword, and std::unique drops only neighbours, so equal ones
  // are brought together first.
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  headwords->clear();
  headwords->reserve(hosts.size());
  for (std::string &host : hosts) {
    std::string utf8 = HostText_ToUtf8(host.data(), host.size());
    headwords->push_back({std::move(utf8), std::move(host)});
  }
  // The order of code page bytes need not be that of UTF-8, and Command_Diff walks two lists by
  // their UTF-8. The host text decides between headwords that look the same in UTF-8.
  std::sort(headwords->begin(), headwords->end(), [](const HostHeadword &a, const HostHeadword &b) {
    return a.utf8 != b.utf8 ? a.utf8 < b.utf8 : a.host < b.host;
  });
  return true;
}

bool PackedRecords_Look(const SystemDictionary &dictionary, const std::string &host,
                        std::string *packed, KivDictStatus *status) {
  // Most headwords have a few records: a small first array saves clearing
  // 16 records of 1252 bytes for each of them (the array grows as needed).
  const WordLookup found = dictionary.Lookup(host, 4);
  // Cleared before the status is checked, so a failed lookup leaves no records of the previous
  // headword behind.
  packed->clear();
  if (found.status != KIVDICT_OK) {
    *status = found.status;
    return false;
  }
  for (const StemSourceRecord &record : found.records) Pack(*packed, record);
  return true;
}

std::vector<std::string_view> PackedRecords_Split(std::string_view packed) {
  std::vector<std::string_view> records;
  std::size_t at = 0;
  while (at < packed.size()) {
    std::size_t end = at + kNumberBytes;
    // Each pass steps over one text and its terminator. A record with headword "ab" and eight
    // empty texts ends at 10 + 3 + 8 = 21. The list must be one that Pack wrote: without a
    // terminator, npos + 1 would wrap to 0.
    for (std::size_t t = 0; t < kTextFields; ++t) end = packed.find('\0', end) + 1;
    records.push_back(packed.substr(at, end - at));
    at = end;
  }
  return records;
}

namespace {

template <std::size_t N>
std::size_t UnpackText(std::string_view record, std::size_t at, char (&field)[N]) {
  const std::size_t end = record.find('\0', at);
  // A text packed from a completely filled field has N bytes and is cut to N - 1 here, to leave
  // room for the terminator.
  const std::size_t length = std::min(end - at, N - 1);
  std::memcpy(field, record.data() + at, length);
  field[length] = '\0';
  return end + 1;
}

}  // namespace

RecordView PackedRecord_View(std::string_view record) {
  // Back into a record, so that it is shown as the lookup's records are.
  StemSourceRecord unpacked{};
  unpacked.num0 = format::GetU32(reinterpret_cast<const unsigned char *>(record.data()));
  unpacked.num2 = U16At(record, 4);
  unpacked.num9 = U16At(record, 6);
  unpacked.num12 = U16At(record, 8);
  std::size_t at = kNumberBytes;
  ForEachText(unpacked, [&](auto &field) { at = UnpackText(record, at, field); });
  return RecordView_From(unpacked);
}

std::size_t PackedRecords_Likeness(std::string_view a, std::string_view b) {
  std::size_t filled = 0, equal = 0;
  const auto field = [&](std::string_view x, std::string_view y, bool empty) {
    if (empty) return;
    ++filled;
    // Adds 1 when the two are equal, else 0.
    equal += x == y;
  };
  const auto zero = [](std::string_view bytes) {
    return bytes.find_first_not_of('\0') == std::string_view::npos;
  };
  // The numbers: num0, then num2, num9 and num12.
  field(a.substr(0, 4), b.substr(0, 4), zero(a.substr(0, 4)) && zero(b.substr(0, 4)));
  for (std::size_t at = 4; at < kNumberBytes; at += 2) {
    field(a.substr(at, 2), b.substr(at, 2), zero(a.substr(at, 2)) && zero(b.substr(at, 2)));
  }
  std::size_t atA = kNumberBytes, atB = kNumberBytes;
  for (std::size_t t = 0; t < kTextFields; ++t) {
    const std::size_t endA = a.find('\0', atA), endB = b.find('\0', atB);
    // t == 0: the headword.
    field(a.substr(atA, endA - atA), b.substr(atB, endB - atB),
          t == 0 || (endA == atA && endB == atB));
    atA = endA + 1;
    atB = endB + 1;
  }
  // With 4 fields filled and 2 equal the result is 3; with 3 filled and 1 equal it is 0, as 2 < 3.
  // Two records with nothing filled but the headword also give 0, even when they are identical.
  return equal > 0 && 2 * equal >= filled ? 1 + equal : 0;
}

ResourceView ResourceView_Current() {
  ResourceView view;
  const char *name = nullptr;
  const char *description = nullptr;
  DictDB_GetResInfo(&view.number, &name, &description);
  // The view owns its converted texts, so the old side's snapshot can keep them after its
  // dictionary is released.
  view.name = HostText_ToUtf8(name, std::strlen(name));
  view.description = HostText_ToUtf8(description, std::strlen(description));
  return view;
}

}  // namespace kivdict::tool
