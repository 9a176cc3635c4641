// Helpers for tests that build dictionary files: a byte builder for
// plaintexts of any shape (damaged ones included), encryption with the
// openssl command as an independent implementation, and a view of the
// system dictionary's index in headword order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kivdict/kivdict.h"

namespace kivdict::test {

// Plaintext bytes field by field, little-endian, no padding.
class PlainBuilder {
 public:
  PlainBuilder &U32(std::uint32_t value);
  PlainBuilder &Bytes(std::string_view bytes);
  // A text as the format stores it: length (terminator counted), bytes, zero.
  PlainBuilder &Text(std::string_view text);
  // The 27-byte header of a version-1 file, or the first 27 bytes of any
  // other version, with the given magic (5 bytes).
  PlainBuilder &Header(std::uint32_t version,
                       std::string_view magic = std::string_view("Ddbd\0", 5));
  // A whole entry with T = the sum of its text lengths, num0 = id, the other
  // numbers 0 and text1 = text (the other texts absent).
  PlainBuilder &Entry(std::uint32_t id, std::string_view text);
  // An entry with text-area size T, num0 = id and text1 stored as the given
  // length and bytes (no terminator added); the other fields 0.
  PlainBuilder &RawEntry(std::uint32_t textAreaSize, std::uint32_t id, std::uint32_t text1Length,
                         std::string_view text1Bytes);
  // Zero bytes up to the next multiple of 16.
  PlainBuilder &Pad();
  std::size_t size() const { return bytes_.size(); }
  const std::string &str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The configured file key in hex, for the openssl command. Never print it.
std::string DictFileKeyHex();
// True when an openssl command can be run.
bool OpensslAvailable();
// plaintext (a whole number of blocks) encrypted by
// `openssl enc -aes-128-cbc -nopad` under the configured key and a zero IV,
// through files in scratchDir; nullopt when the command fails.
std::optional<std::string> OpensslEncrypt(std::string_view plaintext,
                                          const std::string &scratchDir);

// The system dictionary's records in headword order, each with its entries.
using IndexListing = std::vector<std::pair<std::string, std::vector<const StemSourceEntry *>>>;
IndexListing SystemIndex();
// The num0 values of a headword's entries in list order.
std::vector<std::uint32_t> EntryIds(const std::vector<const StemSourceEntry *> &entries);
// Headword -> entry ids, e.g. "Haus:1,2 Boot:" (records in headword order).
std::string IndexSummary();
// Everything the system dictionary holds, one line a record with every slot
// of every entry (texts in the host code page, bytes from 0x80 and control
// bytes as \xNN, absent ones as "-"), then the resource information: two
// loads that build the same dictionary give the same text.
std::string IndexContent();

}  // namespace kivdict::test
