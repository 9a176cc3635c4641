// Loading a pattern with a status per file, and the lookup with a growing
// record array.
#include "tools/system_dictionary.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "api/sys_dict.h"
#include "tools/host_text.h"

namespace kivdict::tool {
namespace {

// The resource information as DictDB_GetResInfo hands it out; a text that
// is the library's constant for "none" is absent.
struct ResourceSnapshot {
  std::uint32_t number = 0;
  std::optional<std::string> name, description;
};

// The part of after's text that before lacks: all of it when before had
// none, else what follows the separator; nothing when it did not change.
std::optional<std::string> Appended(const std::optional<std::string> &before,
                                    const std::optional<std::string> &after,
                                    std::string_view separator) {
  if (!after || before == after) return std::nullopt;
  if (!before) return after;
  const std::size_t kept = before->size() + separator.size();
  return after->size() >= kept ? after->substr(kept) : *after;
}

// Keeps what the loader says of each file, in load order, and what each
// header added to the resource information.
class ReportCollector : public DictLoadObserver {
 public:
  ReportCollector(LoadReport &report, const LoadProgress &progress, const LoadTap *tap)
      : report_(report), progress_(progress), tap_(tap) {
    // In the empty state the library hands out its constants for "none".
    std::uint32_t number = 0;
    DictDB_GetResInfo(&number, &noName_, &noDescription_);
  }

  void FileLoaded(const DictLoadReport &detail) override {
    FileLoad file;
    file.path = detail.path;
    file.status = detail.status;
    file.detail = detail;
    file.detail.path = nullptr;
    file.dropped = std::move(dropped_);
    dropped_.clear();
    const ResourceSnapshot now = Resources();
    if (detail.resourceMerged) {
      file.resource.number = now.number != held_.number;
      file.resource.name = Appended(held_.name, now.name, " + ");
      file.resource.description = Appended(held_.description, now.description, " - ");
    }
    held_ = now;
    report_.files.push_back(std::move(file));
    if (tap_ != nullptr && tap_->fileLoaded) tap_->fileLoaded(report_.files.back());
  }

  void Decrypted(const char *path, std::uint64_t offset, const unsigned char *bytes,
                 std::size_t size) override {
    if (tap_ != nullptr && tap_->plaintext) {
      tap_->plaintext(path, offset,
                      std::string_view(reinterpret_cast<const char *>(bytes), size));
    }
  }

  void EntryDropped(const DictDroppedEntry &entry) override {
    DroppedEntry kept;
    kept.offset = entry.offset;
    if (entry.headword != nullptr) {
      kept.headword = HostText_ToUtf8(entry.headword, std::strlen(entry.headword));
    }
    kept.textAreaSize = entry.textAreaSize;
    kept.textsNeed = entry.textsNeed;
    dropped_.push_back(std::move(kept));
  }

  void Reading(const char *path, std::uint64_t position, std::uint64_t fileSize) override {
    if (progress_) progress_(path, position, fileSize);
  }

 private:
  ResourceSnapshot Resources() const {
    ResourceSnapshot snapshot;
    const char *name = nullptr;
    const char *description = nullptr;
    DictDB_GetResInfo(&snapshot.number, &name, &description);
    if (name != noName_) snapshot.name = name;
    if (description != noDescription_) snapshot.description = description;
    return snapshot;
  }

  LoadReport &report_;
  const LoadProgress &progress_;
  const LoadTap *tap_;
  std::vector<DroppedEntry> dropped_;
  const char *noName_ = nullptr;
  const char *noDescription_ = nullptr;
  ResourceSnapshot held_;
};

}  // namespace

SystemDictionary::~SystemDictionary() { DictDB_CleanUpSysDict(); }

void SystemDictionary::Release() { DictDB_CleanUpSysDict(); }

LoadReport SystemDictionary::Load(const std::string &pattern, const LoadProgress &progress,
                                  const LoadTap *tap) {
  DictDB_CleanUpSysDict();
  LoadReport report;
  ReportCollector collector(report, progress, tap);  // after the clean-up: sees the empty state
  report.status = DictDir_LoadFiles(SysDict_Instance(), pattern.c_str(), &collector);
  return report;
}

FileLoad SystemDictionary::LoadFile(const std::string &path, const LoadProgress &progress,
                                    const LoadTap *tap) {
  DictDB_CleanUpSysDict();
  LoadReport report;
  ReportCollector collector(report, progress, tap);
  DictFile_Load(SysDict_Instance(), path.c_str(), &collector);
  if (!report.files.empty()) return std::move(report.files.front());
  FileLoad file;  // the loader reports every file; this is not reached
  file.path = path;
  file.status = KIVDICT_E_LOAD;
  return file;
}

WordLookup SystemDictionary::Lookup(const std::string &hostWord,
                                    std::uint32_t initialCapacity) const {
  const DictHandle handle{};

  WordLookup result;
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
