// The tool's use of the library: loading a pattern once as
// DictDB_InitSysDict does while learning what became of every file, and
// looking words up through SQLDictDB_GetAllDEStemSourceEntries with a record
// array that grows as the count protocol asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/directory_loading.h"
#include "kivdict/kivdict.h"

namespace kivdict::tool {

// An entry the loader read whole and did not keep.
struct DroppedEntry {
  std::uint64_t offset = 0;      // where it starts in the decrypted file
  std::string headword;          // its record's headword, as UTF-8
  std::uint32_t textAreaSize = 0;
  std::uint64_t textsNeed = 0;
};

// What one file's header added to the resource information, in the host
// code page: whether it raised the number, and the part it appended to the
// name and to the description (all of the text when there was none yet).
struct ResourceShare {
  bool number = false;
  std::optional<std::string> name, description;
  bool any() const { return number || name || description; }
};

struct FileLoad {
  std::string path;
  KivDictStatus status = KIVDICT_OK;  // what the loader returned for this file
  DictLoadReport detail;     // what the load did (detail.path is not kept)
  std::vector<DroppedEntry> dropped;
  ResourceShare resource;    // what its header merged (a failed file's too)
};

struct LoadReport {
  KivDictStatus status = KIVDICT_OK;  // what DictDB_InitSysDict returned
  std::vector<FileLoad> files;
};

struct WordLookup {
  KivDictStatus status = KIVDICT_OK;
  std::vector<StemSourceRecord> records;  // the records filled, when status is KIVDICT_OK
};

// Hears how far a load has got in a file: the loader's DictLoadObserver::Reading.
using LoadProgress =
    std::function<void(const char *path, std::uint64_t position, std::uint64_t fileSize)>;

// Hears, while a load goes on, each file's plaintext as the loader decrypts
// it (DictLoadObserver::Decrypted: in order, each byte once, from offset 0
// of each file on) and, once a file's load has ended, its FileLoad.
struct LoadTap {
  std::function<void(const char *path, std::uint64_t offset, std::string_view bytes)> plaintext;
  std::function<void(const FileLoad &file)> fileLoaded;
};

// The system dictionary for one run of the tool; released when destroyed.
class SystemDictionary {
 public:
  SystemDictionary() = default;
  ~SystemDictionary();
  SystemDictionary(const SystemDictionary &) = delete;
  SystemDictionary &operator=(const SystemDictionary &) = delete;

  // Loads pattern into an empty system dictionary, exactly as
  // DictDB_InitSysDict does, once; the report has every file in load order.
  LoadReport Load(const std::string &pattern, const LoadProgress &progress = {},
                  const LoadTap *tap = nullptr);
  // Loads the one file at path into an empty system dictionary, as the
  // loader loads each file of a pattern (its name needs no wildcard-free
  // form and may be longer than a pattern).
  FileLoad LoadFile(const std::string &path, const LoadProgress &progress = {},
                    const LoadTap *tap = nullptr);
  // Empties the system dictionary now, for a command that needed only what
  // the load reported.
  void Release();

  // Looks a host code page word up with a zero-filled handle (no tree of the
  // tool's own), so that the system dictionary answers. The array starts
  // with initialCapacity records and grows while the lookup reports it too
  // small.
  WordLookup Lookup(const std::string &hostWord, std::uint32_t initialCapacity = 16) const;
};

}  // namespace kivdict::tool
