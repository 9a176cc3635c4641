// The tool's use of the library: checking and expanding a pattern, loading
// it through DictDB_InitSysDict with a status for every file, and looking
// words up through SQLDictDB_GetAllDEStemSourceEntries with a record array
// that grows as the count protocol asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kivdict/kivdict.h"

namespace kivdict::tool {

// Empty when pattern has the form the loader expects: a directory part (up
// to and including the last "/", or none for the current directory) without
// wildcards, then a file mask such as "*.kdd", 259 bytes at most; otherwise
// why it has not.
std::string Pattern_Problem(const std::string &pattern);

// The files (not directories) that match pattern, as full paths in the
// library's load order (byte-wise by name).
std::vector<std::string> Pattern_MatchingFiles(const std::string &pattern);

struct FileLoad {
  std::string path;
  KivDictStatus status;  // KIVDICT_OK or what the loader returned for this file alone
  bool pathTooLong = false;  // not loaded: the path is longer than 259 bytes
};

struct LoadReport {
  KivDictStatus status = KIVDICT_OK;  // what DictDB_InitSysDict returned
  std::vector<FileLoad> files;
  std::size_t FailedCount() const;
};

struct LookupResult {
  KivDictStatus status = KIVDICT_OK;
  std::vector<StemSourceRecord> records;  // the records filled, when status is KIVDICT_OK
};

// The system dictionary for one run of the tool; released when destroyed.
class SystemDictionary {
 public:
  SystemDictionary() = default;
  ~SystemDictionary();
  SystemDictionary(const SystemDictionary &) = delete;
  SystemDictionary &operator=(const SystemDictionary &) = delete;

  // Loads pattern into an empty system dictionary. When a file fails, each
  // file is loaded once more on its own to learn which failed, and then the
  // whole pattern again, so that the result is what DictDB_InitSysDict made.
  LoadReport Load(const std::string &pattern);

  // Looks a host code page word up with a chain of one handle whose tree is
  // empty, so that the system dictionary answers. The array starts with
  // initialCapacity records and grows while the lookup reports it too small.
  LookupResult Lookup(const std::string &hostWord, std::uint32_t initialCapacity = 16) const;
};

}  // namespace kivdict::tool
