// What a generated set holds, read back from its files with the project's
// decryption and strict parser: the files' bytes, every stored text, the
// records and entries in load order, and the bytes that the block layouts
// of the public header give the index built from them. The load benchmark
// measures the floor of a load on it; the memory figures divide by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"

namespace kivdict::bench {

struct SetRecord {
  std::uint32_t storedLength;  // L of the headword
  std::uint32_t entries;
  bool fresh;  // the first record of its headword (after conversion)
};

struct SetLayout {
  std::vector<std::string> paths;        // the set's files, in load order
  std::vector<std::string> ciphertexts;  // their bytes
  std::uint64_t fileBytes = 0;

  // Every text that a load converts, in load order (header names and
  // descriptions, headwords, entry texts), each as its stored bytes with a
  // zero byte behind them, back to back; textLengths holds each one's size
  // with that zero byte.
  std::string texts;
  std::vector<std::uint32_t> textLengths;
  std::vector<std::uint32_t> numbers;  // the six numbers of every entry, in load order

  std::vector<SetRecord> records;         // the non-empty records, in load order
  std::vector<std::uint32_t> entryAreas;  // the text-area size T of every entry
  // Every record's headword converted to the host code page, as a key block
  // shaped like a HeadwordRecord (one contiguous store, keyBlocks pointing
  // into it), for the tree part of the floor.
  std::vector<unsigned char> keyStore;
  std::vector<const HeadwordRecord *> keys;

  std::uint64_t headwords = 0;
  std::uint64_t entries = 0;
  // The blocks of the index on this build's layouts: the tree, one node and
  // one headword record per headword, one entry per entry, the handle.
  std::uint64_t layoutBytes = 0;
};

// Reads the set of files dir/*.kdd; false with *error set when a file cannot
// be read or parsed.
bool SetLayout_Read(const std::string &dir, SetLayout *layout, std::string *error);

}  // namespace kivdict::bench
