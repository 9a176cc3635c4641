// Writes the seed corpora of the fuzz harnesses into DIR/<harness>/:
//   kivdict_fuzz_seeds DIR
// The dictionary seeds are made with the project's writer (the ciphertext
// ones under the configured key; with another key they still seed the
// reader, only as noise), the others are small hand-made cases plus a few
// fixed pseudo-random inputs that the lookup harness reads as dictionaries
// and queries.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "source/dict_source.h"

namespace {

using kivdict::DictSource;
using kivdict::DictSourceEntry;
using kivdict::DictSourceRecord;

// Writes one seed; a seed that cannot be written ends the program with 1.
void Write(const std::filesystem::path &dir, const std::string &name, const std::string &bytes) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  if (!kivdict::DictSource_WriteBytes(path, bytes)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
}

DictSourceEntry FullEntry(std::uint32_t base) {
  DictSourceEntry e;
  e.num0 = base;
  e.num2 = base + 0x10002;
  e.num9 = base + 9;
  e.num11 = 11;
  e.num12 = 0xFFFF0012u;
  e.num13 = 13;
  e.text1 = "Stamm \xC3\xA4 eins";
  e.text3 = "dr\xC3\xBC" "ben";
  e.text4 = "a'|'b'|'c";
  e.text5 = "\xE2\x82\xAC 5";
  e.text6 = "'|'|'";
  e.text7 = "sieben '||' ";
  e.text8 = "\xC5\x93uvre";
  e.text10 = "zehn";
  e.text14 = "vierzehn \xE2\x95\x97";
  return e;
}

std::vector<std::pair<std::string, DictSource>> Dictionaries() {
  std::vector<std::pair<std::string, DictSource>> out;

  DictSource minimal;
  out.emplace_back("v1-empty", minimal);

  DictSource small;
  small.records.push_back({"Haus", true, {FullEntry(1), FullEntry(2)}});
  small.records.push_back({"Baum", false, {}});
  DictSourceEntry sparse;
  sparse.text4 = "nur vier";
  sparse.textAreaSize = 40;
  small.records.push_back({"\xC3\xA4rger", true, {sparse}});
  small.records.push_back({"Haus", false, {FullEntry(3)}});
  out.emplace_back("v1-records", small);

  // Empty records (a zero first byte; four zero bytes) between two others.
  DictSource empties;
  empties.records.push_back({"", true, {}});
  empties.records.push_back({"Zug", true, {FullEntry(4)}});
  out.emplace_back("v1-empty-records", empties);

  DictSource v2 = small;
  v2.header.version = 2;
  v2.header.number = 0x80000000u;
  v2.header.name = "Grundw\xC3\xB6rter";
  v2.header.description = "Beschreibung";
  out.emplace_back("v2-records", v2);

  DictSource v2empty;
  v2empty.header.version = 2;
  v2empty.header.number = 5;
  v2empty.header.name = "";
  out.emplace_back("v2-empty-name", v2empty);

  DictSource longTexts;
  DictSourceEntry big;
  big.text1 = std::string(230, 'x');
  big.text4 = std::string(251, 'y') + "'|'";
  big.text6 = "'|'" + std::string(250, 'z') + "'|'";
  big.text7 = std::string(76, 'w') + "'|'";
  big.text3 = std::string(40, 'v') + std::string(20, '\xC3');
  longTexts.records.push_back({std::string(70, 'L'), true, {big}});
  out.emplace_back("v1-long-texts", longTexts);

  DictSource badMagic = v2;
  badMagic.header.magic = std::string("Ddbd\1", 5);
  out.emplace_back("v2-bad-magic", badMagic);

  DictSource version3 = small;
  version3.header.version = 3;
  out.emplace_back("v3", version3);
  return out;
}

// Inputs of the lookup harness, written in the order it reads them.
class LookupSeed {
 public:
  LookupSeed &Byte(unsigned value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  LookupSeed &U16(unsigned value) { return Byte(value).Byte(value >> 8); }
  LookupSeed &U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  LookupSeed &Text(const std::string &text) {
    U16(static_cast<unsigned>(text.size()));
    bytes_ += text;
    return *this;
  }
  // An entry with the nine texts given (nullopt: absent), in slot order.
  LookupSeed &Entry(const std::vector<std::optional<std::string>> &texts) {
    unsigned present = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) present |= texts[i] ? 1u << i : 0;
    U16(present);
    for (const auto &text : texts) {
      if (text) Text(*text);
    }
    for (std::uint32_t n = 0; n < 6; ++n) U32(0x00010001u * (n + 1));
    return *this;
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::vector<std::pair<std::string, std::string>> LookupSeeds() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string twoTriples = std::string(248, 'a') + "'|'" + "'|'";    // 254 bytes
  const std::string oneTriple = std::string(76, 'b') + "'|'";              // 79 bytes
  std::string cutInside;  // the 199-byte cut falls inside a two-byte sequence
  for (int i = 0; i < 120; ++i) cutInside += "\xC3\xA4";

  // A system dictionary with one headword of two entries at the field
  // limits, asked with capacities 0, 1, 2 and the largest.
  LookupSeed system;
  system.Byte(1).Byte(1).Text("Haus").Byte(2);
  system.Entry({std::string(230, 't'), std::string(70, 'u'), twoTriples, std::nullopt,
                twoTriples.substr(3), oneTriple, std::string(60, 'v'), std::nullopt, "vierzehn"});
  system.Entry({"", std::nullopt, "'|'", "'|'|'", "", oneTriple + "x", std::nullopt, "zehn",
                std::nullopt});
  system.Byte(0).Byte(0);  // one host handle, without a tree
  system.Byte(4);  // five queries
  for (unsigned capacity : {0u, 1u, 2u, 0xFFu}) {
    system.Byte(1).Byte(0).Byte(capacity).U32(0).U32(0xFFFFFFFFu);
  }
  system.Byte(0x40 | 1).Byte(0).Byte(3).U32(1).U32(2);
  out.emplace_back("system-limits", system.bytes());

  // A chain of two host dictionaries with UTF-8 headwords and texts, the
  // second holding the word; the system dictionary holds it too.
  LookupSeed chain;
  chain.Byte(1).Byte(1).Text("\x84rger").Byte(1);
  chain.Entry({"sys", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
               std::nullopt, std::nullopt, std::nullopt});
  chain.Byte(1);                                   // two hosts
  chain.Byte(1).Byte(1).Text("Baum").Byte(0).Byte(0);   // host 0: Baum, no entries
  chain.Byte(1).Byte(1).Text("\x84rger").Byte(1).Byte(2);  // host 1: the UTF-8 form
  chain.Entry({cutInside, "\xC5\x93", cutInside, "\xE2\x82\xAC", "'|'", "\xC3", "a\xC3\xA9\x80",
               std::nullopt, "\xC0\x80z"});
  chain.Entry({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
               std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  chain.Byte(3);  // four queries
  chain.Byte(1).Byte(0).Byte(5).U32(0).U32(0);   // the system headword: both passes
  chain.Byte(1).Byte(0).Byte(2).U32(0).U32(0);   // too small after the handle pass
  chain.Byte(2).Byte(1).Byte(0).Byte(1).U32(0).U32(0);   // host 1's word converted back
  chain.Byte(0).Text("Baum").Byte(4).U32(0).U32(0);      // empty list stops the chain
  out.emplace_back("host-chain", chain.bytes());
  return out;
}

std::string Pseudorandom(std::mt19937 &random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];

  for (const auto &[name, source] : Dictionaries()) {
    const std::string plaintext = kivdict::DictSource_Serialize(source);
    Write(root / "load_plaintext", name, plaintext);
    const std::string ciphertext = kivdict::DictSource_Encrypt(plaintext);
    Write(root / "load_ciphertext", name, ciphertext);
    if (name == "v1-records") {
      Write(root / "load_ciphertext", "v1-records-cut", ciphertext.substr(0, ciphertext.size() - 7));
    }
  }

  const std::vector<std::pair<std::string, std::string>> texts = {
      {"from-mixed", std::string("\0a\xC3\xA9\x80" "b\0tail", 11)},
      {"from-overlong-zero", std::string("\0\xC0\x80" "ab", 5)},
      {"from-six-byte", std::string("\0\xFE\x80\x80\x80\x80\x80" "\xE2\x82\xAC", 10)},
      {"from-cut", std::string("\0a\xC3", 3)},
      {"to-all-bytes", [] {
         std::string s(1, '\1');
         for (int b = 1; b < 256; ++b) s.push_back(static_cast<char>(b));
         return s;
       }()},
      {"escape-triples", std::string("\2\7\0'|'|'", 8)},
      {"escape-long", std::string("\2\0\1", 3) + std::string(250, 'q') + "'|''|'"},
  };
  for (const auto &[name, bytes] : texts) Write(root / "text", name, bytes);

  for (const auto &[name, bytes] : LookupSeeds()) Write(root / "lookup", name, bytes);
  std::mt19937 random(20261230);
  for (int i = 0; i < 12; ++i) {
    Write(root / "lookup", "random-" + std::to_string(i), Pseudorandom(random, 64u << (i % 6)));
  }
  return 0;
}
