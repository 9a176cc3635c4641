// kivdict-bench-load: the load of a set against the floor under its
// contract, in interleaved rounds in one process.
//   kivdict-bench-load --set DIR [--rounds N]
// Each round times, one after the other: DictDB_InitSysDict of the set,
// DictDB_CleanUpSysDict, and each part of the two floors, on the same data.
// The physical floor is what any load of the set must do at least:
//   decrypt16  cbc_decrypt of the files' bytes in 16-byte calls, from memory
//              (the contract decrypts each block when its first byte is
//              asked for)
//   read       the files read with fread in 64 KiB calls
//   touch      the first write of as much fresh memory as the load keeps
//              resident (measured over the first load), less what the tree
//              part's nodes take: chunks of the allocation seam, the pages
//              the load's arenas get (huge pages where the kernel gives
//              them), one byte written per page
//   memcpy     one memcpy of the files' decrypted bytes, into the memory
//              that touch wrote
//   tree       DictTree_FindOrInsert of every record, in load order, into a
//              new tree of headword records (byte compares), its nodes from
//              an arena as the load's are: the library's own tree
// The own-parts floor (the earlier measure, kept beside it) is decrypt16,
// read, tree and these parts of our own:
//   allocate   calloc of every node, headword record and entry block that
//              the index holds, in load order, each written to once, in
//              memory that the heap has given back to the system before
//   copy       memcpy of every stored text and every entry's numbers
//   convert    DictText_FromUtf8 of every stored text
// and, as a reference, cbc_decrypt of the same bytes in 64 KiB calls (bulk).
// A floor is the sum of its parts' fastest rounds. Prints one JSON object
// with the fastest and the median round of each part, both floors, the load
// against each (the fastest load against it, and each round's load against
// the sum of that round's parts), against the bulk decryption, the clean-up
// against the load, the set's counts, the bytes its index takes on this
// build's layouts, the resident bytes the first load added, and the chunks
// and hash of the first load.
#include <tomcrypt.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/allocator.h"
#include "common/arena.h"
#include "api/sys_dict.h"
#include "index/headword_hash.h"
#include "index/index.h"
#include "kivdict/kivdict.h"
#include "resident_bytes.h"
#include "set_layout.h"
#include "text/text.h"

namespace {

using kivdict::bench::ResidentBytes;
using kivdict::bench::SetLayout;
using Clock = std::chrono::steady_clock;

// A fixed benchmark key: AES costs the same under any key.
const unsigned char kBenchKey[16] = {'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r',
                                     'k', '-', 'k', 'e', 'y', '-', '1', '6'};
const unsigned char kZeroIv[16] = {};

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Die(const std::string &why) {
  std::fprintf(stderr, "kivdict-bench-load: %s\n", why.c_str());
  std::exit(1);
}

class Floor {
 public:
  explicit Floor(const SetLayout &layout)
      : layout_(layout), work_(layout.texts.size()) {
    cipher_ = register_cipher(&aes_desc);
    if (cipher_ < 0) Die("register_cipher failed");
    numbersOut_.resize(layout.numbers.size());
    blocks_.reserve(static_cast<std::size_t>(layout.entries + 2 * layout.headwords));
    buffer_.resize(64 * 1024);
  }

  double Decrypt(std::size_t chunk) {
    std::vector<unsigned char> out(chunk);
    symmetric_CBC cbc;
    const Clock::time_point start = Clock::now();
    for (const std::string &c : layout_.ciphertexts) {
      cbc_start(cipher_, kZeroIv, kBenchKey, 16, 0, &cbc);
      const auto *in = reinterpret_cast<const unsigned char *>(c.data());
      for (std::size_t at = 0; at < c.size(); at += chunk) {
        cbc_decrypt(in + at, out.data(), static_cast<unsigned long>(std::min(chunk, c.size() - at)),
                    &cbc);
      }
    }
    const double t = Since(start);
    sink_ += out[0];
    return t;
  }

  double Read() {
    const Clock::time_point start = Clock::now();
    for (const std::string &path : layout_.paths) {
      std::FILE *f = std::fopen(path.c_str(), "rb");
      if (f == nullptr) Die("cannot open " + path);
      while (std::fread(buffer_.data(), 1, buffer_.size(), f) == buffer_.size()) {
      }
      std::fclose(f);
    }
    const double t = Since(start);
    sink_ += buffer_[0];
    return t;
  }

  // The blocks come from memory that the system hands out anew, as after a
  // clean-up that gave the last load's memory back: they are freed and the
  // heap trimmed after each round.
  double Allocate() {
    blocks_.clear();
    const Clock::time_point start = Clock::now();
    std::size_t entry = 0;
    for (const kivdict::bench::SetRecord &r : layout_.records) {
      if (r.fresh) {
        Touch(std::calloc(1, kivdict::HeadwordRecord_BlockSize(r.storedLength)));
        Touch(std::calloc(1, sizeof(DictTreeNode)));
      }
      for (std::uint32_t i = 0; i < r.entries; ++i) {
        Touch(std::calloc(1, kivdict::StemSourceEntry_BlockSize(layout_.entryAreas[entry++])));
      }
    }
    const double t = Since(start);
    for (void *block : blocks_) std::free(block);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return t;
  }

  // The first write to bytes of fresh memory, one byte a page, in a chunk
  // of the allocation seam as the load's arenas have them. The chunk stays
  // for Memcpy, which hands it back.
  double Touch(std::size_t bytes) {
    chunkSize_ = kivdict::Mem_ChunkSize(std::max<std::size_t>(
        {bytes, static_cast<std::size_t>(layout_.fileBytes), std::size_t{1}}));
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const Clock::time_point start = Clock::now();
    chunk_ = static_cast<unsigned char *>(kivdict::Mem_AllocateChunk(chunkSize_));
    if (chunk_ == nullptr) Die("out of memory");
    volatile unsigned char *pages = chunk_;
    for (std::size_t at = 0; at < bytes; at += page) pages[at] = 1;
    const double t = Since(start);
    sink_ += chunk_[0];
    return t;
  }

  // One memcpy of the decrypted bytes (as many as the files' bytes), file by
  // file, into the memory Touch wrote, as the load copies what it reads into
  // the memory it keeps.
  // REQUIRES: Touch ran just before.
  double Memcpy() {
    const Clock::time_point start = Clock::now();
    unsigned char *to = chunk_;
    for (const std::string &c : layout_.ciphertexts) {
      std::memcpy(to, c.data(), c.size());
      to += c.size();
    }
    const double t = Since(start);
    sink_ += chunk_[layout_.fileBytes / 2];
    kivdict::Mem_FreeChunk(chunk_, chunkSize_);
    chunk_ = nullptr;
    return t;
  }

  double Copy() {
    const Clock::time_point start = Clock::now();
    const char *from = layout_.texts.data();
    char *to = work_.data();
    for (const std::uint32_t length : layout_.textLengths) {
      std::memcpy(to, from, length);
      from += length;
      to += length;
    }
    std::copy(layout_.numbers.begin(), layout_.numbers.end(), numbersOut_.begin());
    const double t = Since(start);
    sink_ += static_cast<unsigned char>(work_[0]) + numbersOut_.back();
    return t;
  }

  // REQUIRES: Copy ran just before, so that the texts are unconverted.
  double Convert() {
    const Clock::time_point start = Clock::now();
    char *text = work_.data();
    for (const std::uint32_t length : layout_.textLengths) {
      kivdict::DictText_FromUtf8(text);
      text += length;
    }
    const double t = Since(start);
    sink_ += static_cast<unsigned char>(work_[0]);
    return t;
  }

  double Tree() {
    kivdict::Arena nodes;
    const Clock::time_point start = Clock::now();
    DictTree *tree =
        kivdict::DictTree_Create(kivdict::HeadwordRecord_Compare, kivdict::HeadwordRecord_Free, 0);
    for (const HeadwordRecord *key : layout_.keys) {
      bool inserted = false;
      kivdict::DictTree_FindOrInsert(tree, const_cast<HeadwordRecord *>(key), &inserted, &nodes);
    }
    const double t = Since(start);
    if (tree->count != layout_.headwords) Die("the tree's count differs from the headwords");
    treeChunkBytes_ = nodes.chunkBytes;
    kivdict::Arena_Release(nodes);
    kivdict::Mem_Free(tree);
    return t;
  }

  unsigned sink() const { return sink_; }
  // The chunks the last Tree's nodes took.
  std::size_t treeChunkBytes() const { return treeChunkBytes_; }

 private:
  void Touch(void *block) {
    if (block == nullptr) Die("out of memory");
    *static_cast<volatile char *>(block) = 1;
    blocks_.push_back(block);
  }

  const SetLayout &layout_;
  int cipher_ = -1;
  std::vector<char> work_;
  std::vector<std::uint32_t> numbersOut_;
  std::vector<void *> blocks_;
  std::vector<unsigned char> buffer_;
  unsigned sink_ = 0;
  std::size_t treeChunkBytes_ = 0;
  unsigned char *chunk_ = nullptr;
  std::size_t chunkSize_ = 0;
};

struct Part {
  std::vector<double> rounds;
  double Min() const { return *std::min_element(rounds.begin(), rounds.end()); }
  double Median() const {
    std::vector<double> sorted = rounds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
};

}  // namespace

int main(int argc, char **argv) {
  std::string dir;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: kivdict-bench-load --set DIR [--rounds N]\n");
    return 2;
  }
  SetLayout layout;
  std::string error;
  if (!kivdict::bench::SetLayout_Read(dir, &layout, &error)) Die(error);
  const std::string pattern = dir + "/*.kdd";
  Floor floor(layout);

  std::map<std::string, Part> parts;
  std::size_t nodeChunks = 0, recordChunks = 0, hashBytes = 0;
  std::uint64_t residentAdded = 0;
  std::size_t touchBytes = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t residentBefore = round == 0 ? ResidentBytes() : 0;
    Clock::time_point start = Clock::now();
    const KivDictStatus status = DictDB_InitSysDict(pattern.c_str());
    parts["load"].rounds.push_back(Since(start));
    if (status != KIVDICT_OK) Die("DictDB_InitSysDict failed");
    if (round == 0) {
      const std::uint64_t residentAfter = ResidentBytes();
      residentAdded = residentAfter > residentBefore ? residentAfter - residentBefore : 0;
      const kivdict::SystemDictionary &blocks = kivdict::SysDict_Instance();
      nodeChunks = blocks.nodes().chunkBytes;
      recordChunks = blocks.records().chunkBytes;
      hashBytes = kivdict::HeadwordHash_Bytes(blocks.headwords());
    }
    start = Clock::now();
    DictDB_CleanUpSysDict();
    parts["cleanup"].rounds.push_back(Since(start));

    parts["decrypt16"].rounds.push_back(floor.Decrypt(16));
    parts["bulk"].rounds.push_back(floor.Decrypt(64 * 1024));
    parts["read"].rounds.push_back(floor.Read());
    parts["allocate"].rounds.push_back(floor.Allocate());
    parts["copy"].rounds.push_back(floor.Copy());
    parts["convert"].rounds.push_back(floor.Convert());
    parts["tree"].rounds.push_back(floor.Tree());
    // The tree's nodes are first touched in the tree part; the rest of
    // what the load keeps resident here.
    if (round == 0) {
      const std::size_t nodes = floor.treeChunkBytes();
      touchBytes = residentAdded > nodes ? static_cast<std::size_t>(residentAdded - nodes) : 0;
    }
    parts["touch"].rounds.push_back(floor.Touch(touchBytes));
    parts["memcpy"].rounds.push_back(floor.Memcpy());
  }

  constexpr const char *kPhysicalParts[] = {"decrypt16", "read", "touch", "memcpy", "tree"};
  constexpr const char *kOwnParts[] = {"decrypt16", "read",    "allocate",
                                       "copy",      "convert", "tree"};
  double physicalSum = 0;
  for (const char *name : kPhysicalParts) physicalSum += parts[name].Min();
  double floorSum = 0;
  for (const char *name : kOwnParts) floorSum += parts[name].Min();
  // The load against the floor of its own round, the parts measured right
  // after it: what disturbs a whole round disturbs both sides.
  Part roundRatios;
  Part roundPhysical;
  for (int round = 0; round < rounds; ++round) {
    const auto r = static_cast<std::size_t>(round);
    double own = 0;
    for (const char *name : kOwnParts) own += parts[name].rounds[r];
    double physical = 0;
    for (const char *name : kPhysicalParts) physical += parts[name].rounds[r];
    roundRatios.rounds.push_back(parts["load"].rounds[r] / own);
    roundPhysical.rounds.push_back(parts["load"].rounds[r] / physical);
  }
  const double load = parts["load"].Min();
  std::printf("{\n  \"pointer_bytes\": %zu,\n  \"rounds\": %d,\n", sizeof(void *), rounds);
  std::printf("  \"file_bytes\": %llu,\n  \"headwords\": %llu,\n  \"records\": %zu,\n"
              "  \"entries\": %llu,\n  \"texts\": %zu,\n  \"layout_bytes\": %llu,\n",
              static_cast<unsigned long long>(layout.fileBytes),
              static_cast<unsigned long long>(layout.headwords), layout.records.size(),
              static_cast<unsigned long long>(layout.entries), layout.textLengths.size(),
              static_cast<unsigned long long>(layout.layoutBytes));
  std::printf("  \"index\": {\"node_chunk_bytes\": %zu, \"record_chunk_bytes\": %zu, "
              "\"hash_bytes\": %zu},\n",
              nodeChunks, recordChunks, hashBytes);
  std::printf("  \"resident_added\": %llu,\n  \"touch_bytes\": %zu,\n  \"tree_chunk_bytes\": %zu,\n",
              static_cast<unsigned long long>(residentAdded), touchBytes, floor.treeChunkBytes());
  std::printf("  \"parts\": {\n");
  bool first = true;
  for (const auto &[name, part] : parts) {
    std::printf("%s    \"%s\": {\"min\": %.6f, \"median\": %.6f}", first ? "" : ",\n",
                name.c_str(), part.Min(), part.Median());
    first = false;
  }
  std::printf("\n  },\n  \"round_load_over_floor\": {\"min\": %.4f, \"median\": %.4f},\n",
              roundRatios.Min(), roundRatios.Median());
  std::printf("  \"physical_floor\": %.6f,\n  \"load_over_physical_floor\": %.4f,\n"
              "  \"round_load_over_physical_floor\": {\"min\": %.4f, \"median\": %.4f},\n",
              physicalSum, load / physicalSum, roundPhysical.Min(), roundPhysical.Median());
  std::printf("  \"floor\": %.6f,\n  \"load_over_floor\": %.4f,\n"
              "  \"load_over_bulk\": %.4f,\n  \"cleanup_over_load\": %.4f,\n  \"sink\": %u\n}\n",
              floorSum, load / floorSum, load / parts["bulk"].Min(),
              parts["cleanup"].Min() / load, floor.sink());
  return 0;
}
