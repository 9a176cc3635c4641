// The system dictionary's operations; see system_dictionary.h.
#include "index/system_dictionary.h"

#include <cstring>
#include <limits>

#include "common/allocator.h"
#include "common/prefetch.h"

namespace kivdict {
namespace {

// Merges a header's text into a held one: an absent held text takes the
// header's as it is; otherwise a present, non-empty header text is appended
// behind the separator. Takes ownership of fileText.
void MergeText(char **held, char *fileText, const char *separator) {
  if (*held == nullptr) {
    *held = fileText;
    return;
  }
  // An empty or absent header text adds no separator, so a held "A" stays "A" rather than turning
  // into "A + ".
  if (fileText != nullptr && fileText[0] != '\0') {
    const std::size_t heldLength = std::strlen(*held);
    const std::size_t separatorLength = std::strlen(separator);
    const std::size_t fileLength = std::strlen(fileText);
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    // The sum is checked by subtracting from the limit, as adding the lengths first could wrap and
    // yield a block too small for the copies below.
    if (heldLength < limit - separatorLength - fileLength - 1) {
      auto *joined = static_cast<char *>(
          Mem_Realloc(*held, heldLength + separatorLength + fileLength + 1));
      // On failure *held is not touched and keeps the text it had; only the new part is lost.
      if (joined != nullptr) {
        std::memcpy(joined + heldLength, separator, separatorLength);
        // The extra byte copies the terminator: "A", " + " and "B" fill 1 + 3 + 1 + 1 = 6 bytes as
        // "A + B".
        std::memcpy(joined + heldLength + separatorLength, fileText, fileLength + 1);
        *held = joined;
      }
    }
  }
  Mem_Free(fileText);
}

}  // namespace

// One descent by the tree's own order.
const HeadwordRecord *SystemDictionary::FindInTree(const char *word) const {
  if (tree_ == nullptr) return nullptr;
  for (const DictTreeNode *node = tree_->root; node != nullptr;) {
    // Both children are requested before the comparison decides between them, so that the next
    // node can be on its way while the headword is read.
    Prefetch(node->left);
    Prefetch(node->right);
    const auto *record = static_cast<const HeadwordRecord *>(node->item);
    const std::int32_t v = HeadwordRecord_OrderText(record, word);
    if (v == 0) return record;
    // A positive v means the record sorts behind word: at "dog", a search for "cat" gets 1 and
    // goes left.
    node = v > 0 ? node->left : node->right;
  }
  return nullptr;
}

bool SystemDictionary::BeginFile() {
  if (tree_ == nullptr) {
    tree_ = DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free, 0);
    if (tree_ == nullptr) return false;
  }
  // A tree that holds records but has no hash lost it; it stays without one.
  hashing_ = headwords_ != nullptr || tree_->count == 0;
  return true;
}

void SystemDictionary::EndLoad() {
  HeadwordHash_Fit(&headwords_);
  Arena_GiveBackTail(records_);
  Arena_GiveBackTail(nodes_);
}

bool SystemDictionary::EndFile() {
  FlushHash();
  // Later files add to the same tree, so the first handle stays valid. If making it fails, handle_
  // stays null, which is what lets AbandonFile release the index.
  if (handle_ != nullptr) return true;
  auto *handle = static_cast<DictHandle *>(Mem_Calloc(1, sizeof(DictHandle)));
  if (handle == nullptr) return false;
  handle->tree = tree_;
  handle_ = handle;
  return true;
}

void SystemDictionary::AbandonFile() {
  FreePending();
  if (handle_ == nullptr) ReleaseIndex();
}

void SystemDictionary::MergeResources(std::uint32_t number, char *name, char *description) {
  if (number > resourceNumber_) resourceNumber_ = number;
  MergeText(&resourceName_, name, " + ");
  MergeText(&resourceDescription_, description, " - ");
}

void SystemDictionary::DropHeadwordHash() {
  hashing_ = false;
  HeadwordHash_Release(&headwords_);
  pendingCount_ = 0;
}

void SystemDictionary::Release() {
  resourceNumber_ = 0;
  Mem_Free(resourceName_);
  resourceName_ = nullptr;
  Mem_Free(resourceDescription_);
  resourceDescription_ = nullptr;
  Mem_Free(handle_);
  handle_ = nullptr;
  FreePending();
  ReleaseIndex();
}

void SystemDictionary::QueueForHash(HeadwordRecord *record) {
  // Find does not turn to the tree while a hash exists, so a hash lacking this one record would
  // hide it. The whole hash is therefore given up; the record is already in the tree.
  if (pendingCount_ == pendingCapacity_ && !GrowPending()) {
    DropHeadwordHash();
    return;
  }
  const std::uint32_t hash = HeadwordHash_Of(record->headword, std::strlen(record->headword));
  pending_[pendingCount_++] = HeadwordHashEntry{hash, record};
}

bool SystemDictionary::GrowPending() {
  // The capacity runs 4096, 8192, 16384 and so on. The old list is left as it is until the new
  // chunk is there.
  const std::size_t capacity = pendingCapacity_ == 0 ? 4096 : 2 * pendingCapacity_;
  auto *grown =
      static_cast<HeadwordHashEntry *>(Mem_AllocateChunk(capacity * sizeof(HeadwordHashEntry)));
  if (grown == nullptr) return false;
  if (pendingCount_ != 0) std::memcpy(grown, pending_, pendingCount_ * sizeof(HeadwordHashEntry));
  Mem_FreeChunk(pending_, pendingCapacity_ * sizeof(HeadwordHashEntry));
  pending_ = grown;
  pendingCapacity_ = capacity;
  return true;
}

void SystemDictionary::FlushHash() {
  if (hashing_ && pendingCount_ != 0) {
    const std::size_t bytes = pendingCount_ * sizeof(HeadwordHashEntry);
    // Without room for the sort they go in as they are.
    auto *scratch = static_cast<HeadwordHashEntry *>(Mem_AllocateChunk(bytes));
    // A failed add has released the table and set headwords_ to null, so Find uses the tree.
    if (!HeadwordHash_AddAll(&headwords_, pending_, pendingCount_, scratch)) hashing_ = false;
    Mem_FreeChunk(scratch, bytes);
  }
  // Runs with hashing off too, because DropHeadwordHash only resets the count and leaves the chunk
  // allocated.
  FreePending();
}

void SystemDictionary::FreePending() {
  Mem_FreeChunk(pending_, pendingCapacity_ * sizeof(HeadwordHashEntry));
  pending_ = nullptr;
  pendingCount_ = 0;
  pendingCapacity_ = 0;
}

// Callers make sure that no handle is left, since its tree pointer would dangle.
void SystemDictionary::ReleaseIndex() {
  hashing_ = false;
  HeadwordHash_Release(&headwords_);
  Arena_Release(records_);
  Arena_Release(nodes_);
  // Only the tree's own block is freed here; its nodes and records went with the arenas.
  Mem_Free(tree_);
  tree_ = nullptr;
}

}  // namespace kivdict
