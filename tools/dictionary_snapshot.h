// What a host sees of a loaded set, kept compactly so that a second set can
// be loaded and compared against it: every headword that the set's files give
// the library (read from the files, headword_scan.h, and converted to the
// host code page as the loader converts them), the records that the public
// lookup returns for it, and the resource information. A headword's records
// are packed into one string of their host code page bytes: the numbers,
// then every text up to its terminator, so that two lists compare as two
// strings and a snapshot takes about what the texts take.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kivdict/kivdict.h"
#include "tools/record_view.h"
#include "tools/system_dictionary.h"

namespace kivdict::tool {

struct HostHeadword {
  std::string utf8;  // the host code page text as UTF-8: the order and what the tool shows
  std::string host;  // what the lookup is given
};

// Gathers the headwords of a load's files while they load: each file that
// Add names is read on a thread of its own while the loader goes on (the
// reading decrypts each file a second time, which costs about what the
// load's own decryption does; beside the load it costs little time). The
// thread touches nothing of the system dictionary.
class HeadwordGatherer {
 public:
  HeadwordGatherer();
  ~HeadwordGatherer();
  HeadwordGatherer(const HeadwordGatherer &) = delete;
  HeadwordGatherer &operator=(const HeadwordGatherer &) = delete;

  // Hands the file at path to the thread, once (later calls with the same
  // path, as the loader's progress makes them, do nothing).
  void Add(const char *path);
  // Waits for the thread, then gives the distinct headwords of the files of
  // report that loaded (a file that was not handed over is read now), in the
  // host code page, ordered by their UTF-8 byte by byte (code point order);
  // the empty headword is always among them (a stored headword may become
  // empty). False with *problem set when a file cannot be read again.
  bool Finish(const LoadReport &report, std::vector<HostHeadword> *headwords,
              std::string *problem);

 private:
  struct Scan {
    bool read = false;
    std::string problem;
    std::vector<std::string> hosts;
  };
  void Work();
  void Stop();

  std::string last_;  // the path handed over last
  bool threadFailed_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool done_ = false;
  std::map<std::string, Scan> scans_;  // by path, once read
  std::thread thread_;
};

// The records that the system dictionary gives for host, packed; empty when
// it gives none. False with *status when the lookup fails.
bool PackedRecords_Look(const SystemDictionary &dictionary, const std::string &host,
                        std::string *packed, KivDictStatus *status);
// The records of a packed list, one view each, in order.
std::vector<std::string_view> PackedRecords_Split(std::string_view packed);
// One record of PackedRecords_Split as the tool shows it.
RecordView PackedRecord_View(std::string_view record);
// How alike two records of PackedRecords_Split are: 0 when they are not,
// else 1 + the number of their equal fields that they fill. They are alike
// when at least one, and at least half, of the fields that either fills (a
// number other than 0, a text that is not empty; the headword aside, which
// every record of a headword shares) are equal: fields that both leave empty
// say nothing of whether two records are one.
std::size_t PackedRecords_Likeness(std::string_view a, std::string_view b);

// The resource information as DictDB_GetResInfo hands it out, as UTF-8.
struct ResourceView {
  std::uint32_t number = 0;
  std::string name, description;
};
ResourceView ResourceView_Current();

struct SnapshotHeadword {
  std::string headword;  // UTF-8, as HostHeadword::utf8
  std::string records;   // packed, never empty
};

// A loaded set as a host sees it: its headwords with records, in the order
// of LoadedHeadwords, and its resource information.
struct DictionarySnapshot {
  ResourceView resource;
  std::vector<SnapshotHeadword> headwords;
};

}  // namespace kivdict::tool
