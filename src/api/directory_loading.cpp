// DictDB_InitSysDict: loading every dictionary file that matches a pattern,
// in byte-wise name order, into the system dictionary. The order decides the
// order of the entries under a headword that several files share and the
// order in which resource names and descriptions are joined.
//
// Full paths are built in one buffer of kDictPathCapacity bytes: the pattern
// is copied into it once, and each found name replaces the mask behind the
// directory part. Nothing is written or read outside it: a pattern that does
// not fit is refused before anything is enumerated, and a name that does not
// fit behind the directory part is not loaded and makes the call fail.
#include "api/directory_loading.h"

#include <algorithm>
#include <cstring>

#include "common/allocator.h"
#include "platform/platform.h"

namespace kivdict {
namespace {

// The list grows by this many slots whenever it is full.
constexpr std::size_t kNameListGrowth = 5;

// Heap copies of the found file names; owns them and the array.
class NameList {
 public:
  NameList() = default;
  NameList(const NameList &) = delete;
  NameList &operator=(const NameList &) = delete;
  ~NameList() {
    for (std::size_t i = 0; i < count_; ++i) Mem_Free(names_[i]);
    Mem_Free(names_);
  }

  // Keeps a copy of name; when memory runs out the name is left out.
  void Add(const char *name) {
    if (count_ == capacity_) {
      void *grown = Mem_Realloc(names_, (capacity_ + kNameListGrowth) * sizeof(char *));
      if (grown == nullptr) return;
      names_ = static_cast<char **>(grown);
      capacity_ += kNameListGrowth;
    }
    std::size_t size = std::strlen(name) + 1;
    char *copy = static_cast<char *>(Mem_Malloc(size));
    if (copy == nullptr) return;
    std::memcpy(copy, name, size);
    names_[count_++] = copy;
  }

  // Ascending by unsigned bytes, as strcmp orders: "B" < "a" < "b".
  void Sort() {
    std::sort(names_, names_ + count_,
              [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  }

  std::size_t count() const { return count_; }
  const char *operator[](std::size_t i) const { return names_[i]; }

 private:
  char **names_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

bool CollectFileName(void *context, const char *name, bool isDirectory) {
  if (!isDirectory) static_cast<NameList *>(context)->Add(name);
  return true;
}

// The length of text when it is shorter than limit, else limit; reads no byte
// behind the terminator.
std::size_t BoundedLength(const char *text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// Tells the observer of a file whose full path does not fit: it is built on
// the heap, since it is longer than the path buffer.
void ReportPathTooLong(DictLoadObserver &observer, const char *path, std::size_t directoryLength,
                       const char *name) {
  const std::size_t nameLength = std::strlen(name);
  char *full = static_cast<char *>(Mem_Malloc(directoryLength + nameLength + 1));
  if (full == nullptr) return;
  std::memcpy(full, path, directoryLength);
  std::memcpy(full + directoryLength, name, nameLength + 1);
  DictLoadReport report;
  report.path = full;
  report.status = KIVDICT_E_LOAD;
  report.failure = DictLoadFailure::kPathTooLong;
  observer.FileLoaded(report);
  Mem_Free(full);
}

}  // namespace

KivDictStatus DictDir_LoadFiles(SystemDictionary &dictionary, const char *pattern,
                                DictLoadObserver *observer, DictFileLoadFn loadFile) {
  if (pattern == nullptr) return KIVDICT_E_NO_MATCH;
  std::size_t patternLength = BoundedLength(pattern, kDictPathCapacity);
  if (patternLength == kDictPathCapacity) return KIVDICT_E_NO_MATCH;

  NameList names;
  if (!Platform_FindFiles(pattern, CollectFileName, &names)) return KIVDICT_E_NO_MATCH;
  names.Sort();

  char path[kDictPathCapacity];
  std::memcpy(path, pattern, patternLength + 1);
  std::size_t directoryLength = Platform_DirectoryPartLength(path);

  KivDictStatus result = KIVDICT_OK;
  for (std::size_t i = 0; i < names.count(); ++i) {
    std::size_t nameLength = std::strlen(names[i]);
    if (nameLength >= kDictPathCapacity - directoryLength) {
      result = KIVDICT_E_LOAD;
      if (observer != nullptr) ReportPathTooLong(*observer, path, directoryLength, names[i]);
      continue;
    }
    std::memcpy(path + directoryLength, names[i], nameLength + 1);
    KivDictStatus code = loadFile(dictionary, path, observer);
    if (code != KIVDICT_OK) result = code;
  }
  // The files of this load are in: what the arenas hold unused goes back.
  dictionary.EndLoad();
  return result;
}

std::size_t DictDir_DirectoryPartLength(const char *pattern) {
  return Platform_DirectoryPartLength(pattern);
}

}  // namespace kivdict
