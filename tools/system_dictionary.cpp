// Loading a pattern with a status per file, and the lookup with a growing
// record array.
#include "tools/system_dictionary.h"

#include <algorithm>
#include <memory>
#include <new>

#include "api/directory_loading.h"
#include "dictfile/dictfile.h"
#include "index/index.h"
#include "platform/platform.h"

namespace kivdict::tool {
namespace {

// Everything up to and including the last separator, as the loader splits a
// pattern: the found names are appended to it.
std::size_t DirectoryPartLength(const std::string &pattern) {
  return Platform_DirectoryPartLength(pattern.c_str());
}

struct TreeDeleter {
  void operator()(DictTree *tree) const { DictTree_Destroy(tree); }
};

}  // namespace

std::string Pattern_Problem(const std::string &pattern) {
  if (pattern.empty()) return "it is empty";
  if (pattern.size() >= kDictPathCapacity) return "it is longer than 259 bytes";
  const std::size_t directoryLength = DirectoryPartLength(pattern);
  if (directoryLength == pattern.size()) {
    return "it ends with a path separator; a file mask such as *.kdd must follow the directory";
  }
  if (pattern.find_first_of("*?") < directoryLength) {
    return "wildcards may only stand in the file mask, not in the directory part";
  }
  return "";
}

std::vector<std::string> Pattern_MatchingFiles(const std::string &pattern) {
  std::vector<std::string> names;
  Platform_FindFiles(
      pattern.c_str(),
      [](void *context, const char *name, bool isDirectory) {
        if (!isDirectory) static_cast<std::vector<std::string> *>(context)->push_back(name);
        return true;
      },
      &names);
  std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
  const std::string directory = pattern.substr(0, DirectoryPartLength(pattern));
  for (std::string &name : names) name = directory + name;
  return names;
}

std::size_t LoadReport::FailedCount() const {
  return static_cast<std::size_t>(std::count_if(
      files.begin(), files.end(), [](const FileLoad &f) { return f.status != KIVDICT_OK; }));
}

SystemDictionary::~SystemDictionary() { DictDB_CleanUpSysDict(); }

LoadReport SystemDictionary::Load(const std::string &pattern) {
  DictDB_CleanUpSysDict();
  LoadReport report;
  for (std::string &path : Pattern_MatchingFiles(pattern)) {
    report.files.push_back({std::move(path), KIVDICT_OK, false});
  }
  report.status = DictDB_InitSysDict(pattern.c_str());
  if (report.status != KIVDICT_OK && report.status != KIVDICT_E_NO_MATCH) {
    DictDB_CleanUpSysDict();
    for (FileLoad &file : report.files) {
      // The loader builds each path in a buffer of kDictPathCapacity bytes
      // and does not load a file whose path does not fit.
      if (file.path.size() >= kDictPathCapacity) {
        file.status = KIVDICT_E_LOAD;
        file.pathTooLong = true;
        continue;
      }
      file.status = DictFile_Load(file.path.c_str());
      DictDB_CleanUpSysDict();
    }
    report.status = DictDB_InitSysDict(pattern.c_str());
  }
  return report;
}

LookupResult SystemDictionary::Lookup(const std::string &hostWord,
                                      std::uint32_t initialCapacity) const {
  std::unique_ptr<DictTree, TreeDeleter> tree(
      DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0));
  if (tree == nullptr) throw std::bad_alloc();
  DictHandle handle{};
  handle.tree = tree.get();

  LookupResult result;
  std::vector<StemSourceRecord> records(initialCapacity);
  for (;;) {
    auto count = static_cast<std::uint32_t>(records.size());
    result.status = SQLDictDB_GetAllDEStemSourceEntries(hostWord.c_str(), &handle, 0, 0,
                                                        records.data(), &count);
    if (result.status == KIVDICT_E_ARGUMENT && count > records.size()) {
      // Too small: the count says how many records were needed so far, which
      // need not be all of them.
      const std::size_t doubled = std::min<std::size_t>(records.size() * 2, 0xFFFFFFFFu);
      records.assign(std::max<std::size_t>(count, doubled), StemSourceRecord{});
      continue;
    }
    if (result.status == KIVDICT_OK) {
      records.resize(count);
      result.records = std::move(records);
    }
    return result;
  }
}

}  // namespace kivdict::tool
