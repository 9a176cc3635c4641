// Shared by the fuzz harnesses: the entry-point macro, a reader of the fuzz
// input, a file that the loader can open, and the checks of what every load
// and every lookup must leave behind. A violated check prints what failed and
// aborts, so that libFuzzer keeps the input and a replay test fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/dict_source.h"
#include "kivdict/kivdict.h"

// The harness entry point: LLVMFuzzerTestOneInput under libFuzzer; in the
// regular build (KIVDICT_FUZZ_REPLAY) each harness gets a name of its own so
// that one test executable can replay every corpus.
#if defined(KIVDICT_FUZZ_REPLAY)
#define KIVDICT_FUZZ_TARGET(name) \
  int KivDictFuzz_##name(const std::uint8_t *data, std::size_t size)
#define KIVDICT_FUZZ_HARNESS(name) int KivDictFuzz_##name(const std::uint8_t *data, std::size_t size);
#include "fuzz_harnesses.inc"
#undef KIVDICT_FUZZ_HARNESS
#else
#define KIVDICT_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
#endif

#define FUZZ_CHECK(cond)                                               \
  do {                                                                 \
    if (!(cond)) ::kivdict::fuzz::Fail(#cond, __FILE__, __LINE__);     \
  } while (0)

namespace kivdict::fuzz {

[[noreturn]] void Fail(const char *condition, const char *file, int line);

// Takes values from the front of the input; once it is used up every value
// is zero and every text empty.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::uint8_t Byte();
  std::uint16_t Uint16();
  std::uint32_t Uint32();
  // A length below maxLength (taken from two bytes), then that many bytes.
  std::string Bytes(std::size_t maxLength);
  // Whatever is left.
  std::string Rest();

 private:
  const std::uint8_t *data_;
  std::size_t size_;
};

// A file of the process for the loader to open, rewritten for every input:
// a memory file on Linux (opened through /proc/self/fd), a file in the
// temporary directory elsewhere.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  void Write(std::string_view bytes);
  const char *path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// One entry as the host sees it: the numbers and the texts up to their
// terminating zero (nullopt for an absent text), in slot order.
struct EntryView {
  std::uint32_t numbers[6];  // num0, num2, num9, num11, num12, num13
  std::optional<std::string> texts[9];  // text1, 3, 4, 5, 6, 7, 8, 10, 14
  bool operator==(const EntryView &) const = default;
};

struct ModelRecord {
  const HeadwordRecord *record = nullptr;  // null in an expected view
  std::vector<EntryView> entries;
};

// Headword text (up to its terminating zero) to its record.
using ModelIndex = std::map<std::string, ModelRecord>;

// Walks the tree of the system dictionary and checks what every load must
// leave: an AVL tree in ascending order whose count is its number of nodes;
// headword records whose texts end inside them; entry lists that end; text
// pointers that point, in slot order, into the entry's own text area, each
// text ending inside the entry's block (AddressSanitizer checks the reads).
// An empty view when there is no system dictionary.
ModelIndex CheckSystemDictionary();
// The same for any tree of headword records.
ModelIndex CheckTree(const DictTree *tree);

// What loading `source` into the empty state must build: its non-empty
// records, keyed and merged by their converted headwords, texts converted.
// `times` loads of the same file repeat every entry that often.
ModelIndex ExpectedIndex(const DictSource &source, int times);

// The resource information after loading `source` `times` times from the
// empty state.
struct ResourceView {
  std::uint32_t number = 0;
  std::string name = "(undefined)";
  std::string description;
  bool operator==(const ResourceView &) const = default;
};
ResourceView ExpectedResources(const DictSource &source, int times);
ResourceView CurrentResources();

// Same headwords with the same entries (the record pointers aside).
bool SameContent(const ModelIndex &a, const ModelIndex &b);

// Whether DictFile_ReadHeader accepts a plaintext: the magic, a version of
// 1 or 2, and for version 2 the rest of the header there whole.
bool HeaderPasses(std::string_view plaintext);

// Checks a load of `plaintext` (`times` times from the empty state, the
// header accepted) against the project's strict reader: a plaintext that it
// accepts must give exactly its records and resource information; of one
// that it refuses, every record it accepted before the damage must be in the
// index with its entries first under its headword, and the resource
// information must be exact once a record was accepted.
void CheckAgainstStrictParse(const ModelIndex &view, const ResourceView &resources,
                             std::string_view plaintext, int times);

// Looks up every headword of the view (up to `limit` of them) in the system
// dictionary through the export, once with room for all entries and once with
// one record too few, and checks every record against ReferenceRecord and the
// count protocol.
void CheckLookupsOfSystemDictionary(const ModelIndex &view, std::size_t limit);

// What the lookup writes into a record that held `fill`: the copy rule, the
// escape of text4, text6 and text7, and with `convert` the conversion of the
// nine text fields, done here independently of the library.
void ReferenceRecord(StemSourceRecord &out, const HeadwordRecord &found,
                     const StemSourceEntry &entry, bool convert);

// Independent references of the text operations.
// DictText_FromUtf8 in place: returns 1 or 0 and leaves the buffer as the
// conversion must.
std::int32_t ReferenceFromUtf8(char *text);
// The UTF-8 form of a host text.
std::string ReferenceToUtf8(std::string_view text);
// The escaped form of a text (apostrophe, bar, apostrophe doubled to
// apostrophe, bar, bar, apostrophe).
std::string ReferenceEscape(std::string_view text);

// Loads a file of the given bytes into the system dictionary the way the
// loading harnesses do; returns DictFile_Load's code.
std::int32_t LoadBytes(ScratchFile &file, std::string_view bytes);

}  // namespace kivdict::fuzz
