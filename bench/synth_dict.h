// A synthetic dictionary set for the benchmarks: German-like headwords
// (umlauts, sharp s, compounds of one to four parts), one to five entries
// each with texts of the lengths a stem dictionary has, spread over several
// files of which some share headwords. Everything follows from the seed, so
// two runs with the same parameters write the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/dict_source.h"

namespace kivdict::bench {

struct SynthParams {
  std::uint64_t headwords = 10000;
  std::uint32_t files = 4;
  std::uint64_t seed = 20261230;
  // Records sorted by headword in each file (as a dictionary compiled from a
  // sorted word list is); false keeps generation order.
  bool sorted = true;
};

struct SynthSet {
  std::vector<DictSource> files;  // file i is written as stem<i>.kdd
  std::uint64_t headwords = 0;    // distinct headwords
  std::uint64_t records = 0;      // headword records over all files
  std::uint64_t entries = 0;
  std::uint64_t plaintextBytes = 0;  // serialized bytes before block padding
  std::uint64_t sharedHeadwords = 0;  // headwords with records in two files
  std::uint64_t headwordBytes = 0;    // UTF-8 bytes of the distinct headwords
};

SynthSet Synth_Generate(const SynthParams &params);

// Size of a record's serialized form and of a header's.
std::uint64_t Synth_RecordBytes(const DictSourceRecord &record);
std::uint64_t Synth_HeaderBytes(const DictSourceHeader &header);

std::string Synth_FileName(std::uint32_t index);

}  // namespace kivdict::bench
