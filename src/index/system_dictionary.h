// SystemDictionary: the system dictionary with everything it owns, behind
// the operations below: the handle that the lookup searches (made after the
// first file that loads), the tree of headword records behind it, the two
// arenas that the tree's blocks come from, the headword hash that the lookup
// asks first, and the resource information that the files' headers merge.
// The loader builds it through these operations one file at a time, the
// lookup finds in it, and Release empties it; nothing else writes any of it.
// Tests, fuzzers and benchmarks that need a dictionary in memory build it
// the same way. One thread at a time, as everywhere in the library.
//
// The tree is DictTree_Create(HeadwordRecord_Compare, HeadwordRecord_Free,
// 0), but its blocks are not heap blocks: its nodes lie in one arena, where a
// walk of the tree finds them close together, and its headword records in
// another, each followed by the entries read with it, so that a lookup finds
// a record's first entries next to it. Only the newest record or entry can be
// given back or shrunk, as a loader does with a record that turns out to be
// a duplicate or an entry that needs less room than its file stated. The
// blocks are never given to DictTree_Destroy or to the free callback:
// Release gives them back chunk by chunk.
//
// The headwords new to the tree while a file loads wait in a list and go
// into the hash together when the file ends (EndFile), in the order of their
// slots: one growth of the table at most, written from its start to its end.
// When memory for the hash runs out it is gone for good, and the tree answers
// alone, also after later files (a new hash would lack the earlier ones).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arena.h"
#include "index/headword_hash.h"
#include "index/index.h"
#include "kivdict/kivdict.h"

namespace kivdict {

class SystemDictionary {
 public:
  constexpr SystemDictionary() = default;
  SystemDictionary(const SystemDictionary &) = delete;
  SystemDictionary &operator=(const SystemDictionary &) = delete;
  // No destructor: the blocks stay until Release, so that an instance that
  // lives as long as the process needs nothing run when it ends.

  // ---- reading --------------------------------------------------------

  // The handle, once a file has loaded (its tree is tree(), its other words
  // zero); null before that.
  const DictHandle *handle() const { return handle_; }
  // The record whose headword is the length bytes of word (which hold no
  // zero byte and are followed by one), from the hash while there is one,
  // else from the tree; null when there is none.
  const HeadwordRecord *Find(const char *word, std::size_t length) const {
    if (headwords_ != nullptr) {
      return HeadwordHash_Find(headwords_, word, HeadwordHash_Of(word, length));
    }
    return FindInTree(word);
  }

  // The largest number of the version-2 headers merged, and their names and
  // descriptions joined; the texts are null while no header had one.
  std::uint32_t resourceNumber() const { return resourceNumber_; }
  const char *resourceName() const { return resourceName_; }
  const char *resourceDescription() const { return resourceDescription_; }

  // The blocks as they stand, for tests and benchmarks to look at.
  const DictTree *tree() const { return tree_; }
  const HeadwordHash *headwords() const { return headwords_; }
  const Arena &nodes() const { return nodes_; }
  const Arena &records() const { return records_; }

  // ---- building, one file at a time -------------------------------------

  // Starts a file: creates the tree when there is none yet. False when
  // memory for it ran out (then nothing changed).
  bool BeginFile();
  // Ends the file: its new headwords go into the hash, and the handle is
  // made after the first file that loads. False when memory for the handle
  // ran out; the caller then abandons the file.
  bool EndFile();
  // Ends a file that keeps nothing: while no file has loaded, the tree goes
  // with everything the file put into it.
  void AbandonFile();
  // Ends a load of one or more files: the headword hash moves to the
  // smallest chunk that holds it (HeadwordHash_Fit), and the pages that the
  // newest chunks of the arenas hold beyond their last blocks go back to the
  // system (a partly used huge page would stay resident in full); a later
  // file carves its blocks from there on again. Files of one load keep them, so
  // that the next file's blocks do not fault page by page.
  void EndLoad();

  // A zero-filled headword record for a headword of storedLength bytes, or
  // an entry with a text area of textAreaSize bytes (the block shapes of
  // index.h), behind the blocks allocated before it; null when memory runs
  // out. REQUIRES: a file is begun. The lookup reads an entry's texts and a
  // record's headword by whole words up to the ends of their blocks: each
  // text of an entry lies in its own text area and ends there, and the four
  // zero bytes behind the area and behind the headword stay zero.
  HeadwordRecord *NewRecord(std::uint32_t storedLength) {
    return HeadwordRecord_Allocate(storedLength, &records_);
  }
  StemSourceEntry *NewEntry(std::uint32_t textAreaSize) {
    return StemSourceEntry_Allocate(textAreaSize, &records_);
  }
  // Gives back the newest record (which the tree does not hold) or entry
  // (which no list holds).
  void Drop(void *block) { Arena_FreeLast(records_, block); }
  // Shrinks the newest entry to a text area of used bytes, in place.
  void TrimEntry(StemSourceEntry *entry, std::uint32_t used) {
    Arena_ShrinkLast(records_, entry, StemSourceEntry_BlockSize(used));
  }
  // Where the next record will start; DropSince gives back every record and
  // entry from there on (a record that the tree did not take, with the
  // entries read for it).
  ArenaMark Mark() const { return Arena_Mark(records_); }
  void DropSince(const ArenaMark &mark) { Arena_Rewind(records_, mark); }

  // In one walk of the tree: its record with record's headword (*inserted
  // false), or record itself once the tree holds it (*inserted true, its
  // headword waiting for the hash), or null when no node could be had
  // ("Kein Speicher mehr frei!\n" printed; record stays the caller's).
  // REQUIRES: a file is begun; record's headword is in place.
  HeadwordRecord *FindOrInsert(HeadwordRecord *record, bool *inserted) {
    auto *target =
        static_cast<HeadwordRecord *>(DictTree_FindOrInsert(tree_, record, inserted, &nodes_));
    if (*inserted && hashing_) QueueForHash(record);
    return target;
  }

  // Merges a header's resource information: the larger number stays; a text
  // that is not held yet takes the header's as it is (present or not), and a
  // held one gets a present, non-empty header text appended behind " + "
  // (name) or " - " (description). Takes name and description, heap texts
  // or null; a text that cannot be joined for lack of memory is left out.
  void MergeResources(std::uint32_t number, char *name, char *description);

  // Gives the headword hash up: the tree answers alone from now on.
  void DropHeadwordHash();

  // Frees everything: the dictionary is empty again, as constructed.
  // Nothing when it is.
  void Release();

 private:
  const HeadwordRecord *FindInTree(const char *word) const;
  void QueueForHash(HeadwordRecord *record);
  bool GrowPending();
  void FlushHash();
  void FreePending();
  void ReleaseIndex();

  DictHandle *handle_ = nullptr;
  DictTree *tree_ = nullptr;
  Arena nodes_;
  Arena records_;  // headword records and entries
  HeadwordHash *headwords_ = nullptr;
  std::uint32_t resourceNumber_ = 0;
  char *resourceName_ = nullptr;
  char *resourceDescription_ = nullptr;

  // The file being loaded: whether its new headwords go into the hash, and
  // those that wait for it, in a chunk (Mem_AllocateChunk) so that the system
  // has it back at once.
  bool hashing_ = false;
  HeadwordHashEntry *pending_ = nullptr;
  std::size_t pendingCount_ = 0;
  std::size_t pendingCapacity_ = 0;
};

}  // namespace kivdict
