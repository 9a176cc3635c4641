// Synthetic German-like dictionary sets. Headwords are compounds of one to
// four stems built from syllables (with ä, ö, ü, ß and capitalised umlauts),
// joined with the usual linking elements and an optional derivational
// ending. Entry texts follow the shape of a stem dictionary: stem and lemma
// about as long as the headword, a short inflection class and word class, a
// grammar description of a few dozen bytes, optional usage notes, a bar-
// separated segmentation, an optional register label and a reference.
#include "synth_dict.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "bench_rng.h"

namespace kivdict::bench {
namespace {

// Repeated values in these tables weight the draw: with slots drawn evenly, the three empty codas
// of 30 leave one syllable in ten without a closing consonant. No nucleus is empty, so no syllable
// is either.
constexpr std::array<std::string_view, 40> kOnsets = {
    "b",  "d",  "f",  "g",  "h",  "k",  "l",   "m",   "n",  "p",  "r",  "s",  "t",  "w",
    "z",  "br", "dr", "fl", "fr", "gl", "gr",  "kl",  "kr", "pf", "pl", "schl", "schm", "schw",
    "sp", "st", "str", "tr", "zw", "sch", "ch", "kn", "bl", "spr", "j",  ""};
constexpr std::array<std::string_view, 22> kNuclei = {
    "a", "e", "i", "o", "u", "ä", "ö", "ü", "au", "ei", "eu", "ie",
    "a", "e", "i", "o", "u", "e", "a", "äu", "ee", "oo"};
constexpr std::array<std::string_view, 30> kCodas = {
    "",   "",   "",   "n",  "r",  "l",  "s",   "t",  "ch", "ck", "ng", "nd", "nt", "rt", "st",
    "ß",  "ld", "lt", "mm", "nn", "ff", "tz",  "rg", "rk", "m",  "ft", "cht", "rn", "hl", "ß"};
constexpr std::array<std::string_view, 8> kLinks = {"", "", "", "s", "en", "er", "e", "n"};
constexpr std::array<std::string_view, 16> kEndings = {
    "", "", "", "", "ung", "heit", "keit", "lich", "isch", "chen", "er", "en", "schaft", "bar",
    "ig", "nis"};

constexpr std::array<std::string_view, 10> kWordClasses = {
    "Subst.", "Subst.", "Subst.", "Verb", "Verb", "Adj.", "Adv.", "Präp.", "Part.", "Num."};
// Join takes arrays of exactly 12 phrases, so this table and kNotes must keep the same size.
constexpr std::array<std::string_view, 12> kGrammar = {
    "Substantiv, feminin", "Substantiv, maskulin", "Substantiv, neutrum",
    "Verb, schwach", "Verb, stark, trennbar", "Adjektiv, steigerbar",
    "Genitiv Singular auf -s", "Plural mit Umlaut", "Dativ Plural auf -n",
    "Perfekt mit haben", "Perfekt mit sein", "Komparativ mit Umlaut"};
constexpr std::array<std::string_view, 12> kNotes = {
    "besonders in der Fachsprache", "meist im Plural gebraucht",
    "übertragen auch für größere Mengen", "in Zusammensetzungen häufig",
    "selten, gehoben", "vgl. die ältere Schreibung", "regional verschieden betont",
    "auch abwertend gebraucht", "nur attributiv", "oft mit Präposition „für“",
    "Bedeutung im Süden abweichend", "Gegenwort siehe dort"};
constexpr std::array<std::string_view, 8> kRegister = {
    "ugs.", "österr.", "schweiz.", "veraltet", "fachspr.", "gehoben", "landsch.", "scherzh."};

// Separate statements fix the order of the three draws; the operands of one + expression could be
// evaluated in another order.
std::string Syllable(Rng &rng) {
  std::string s;
  s += rng.Pick(kOnsets);
  s += rng.Pick(kNuclei);
  s += rng.Pick(kCodas);
  return s;
}

std::string Stem(Rng &rng) {
  // Syllables: 1 (55%), 2 (40%), 3 (5%).
  const std::uint32_t r = rng.Below(100);
  const std::uint32_t syllables = r < 55 ? 1 : r < 95 ? 2 : 3;
  std::string s;
  for (std::uint32_t i = 0; i < syllables; ++i) s += Syllable(rng);
  return s;
}

// Capitalises an initial a-z or ä/ö/ü (two-byte UTF-8: C3 A4/B6/BC -> C3 84/96/9C).
void Capitalise(std::string &word) {
  if (word.empty()) return;
  // Where char is signed, 0xC3 would read as a negative number and never match below, hence the
  // cast.
  const auto c = static_cast<unsigned char>(word[0]);
  if (c >= 'a' && c <= 'z') {
    word[0] = static_cast<char>(c - 32);
  } else if (c == 0xC3 && word.size() > 1) {
    const auto d = static_cast<unsigned char>(word[1]);
    if (d == 0xA4 || d == 0xB6 || d == 0xBC) word[1] = static_cast<char>(d - 0x20);
  }
}

struct Word {
  std::string headword;
  std::string segmentation;  // parts joined with '|'
  std::string stem;
  bool noun;
};

// The stem is taken before the ending is added, and the segmentation keeps its lower case. The
// parts "haus" with link "s" and "tür" with the ending "chen" give, as a noun, the headword
// "Hausstürchen", the stem "Hausstür" and the segmentation "hauss|tür|chen". The noun flag is
// drawn without regard to the ending.
Word MakeWord(Rng &rng) {
  // Compound parts: 1 (30%), 2 (45%), 3 (20%), 4 (5%).
  const std::uint32_t r = rng.Below(100);
  const std::uint32_t parts = r < 30 ? 1 : r < 75 ? 2 : r < 95 ? 3 : 4;
  Word w;
  for (std::uint32_t i = 0; i < parts; ++i) {
    std::string part = Stem(rng);
    if (i + 1 < parts) part += rng.Pick(kLinks);
    if (!w.segmentation.empty()) w.segmentation += '|';
    w.segmentation += part;
    w.headword += part;
  }
  w.stem = w.headword;
  const std::string_view ending = rng.Pick(kEndings);
  if (!ending.empty()) {
    w.headword += ending;
    w.segmentation += '|';
    w.segmentation += ending;
  }
  w.noun = rng.Chance(70);
  if (w.noun) {
    Capitalise(w.headword);
    Capitalise(w.stem);
  }
  return w;
}

// The phrases are drawn independently, so one can occur twice. A count of 0 would give an empty
// string; the callers pass at least 1.
std::string Join(Rng &rng, std::uint32_t count, std::string_view sep,
                 const std::array<std::string_view, 12> &phrases) {
  std::string s;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i != 0) s += sep;
    s += rng.Pick(phrases);
  }
  return s;
}

// Texts 6, 8 and 10 stay unset when their draw fails, which makes them absent rather than empty.
// TextBytes tells the two apart: 4 bytes against 5.
DictSourceEntry MakeEntry(Rng &rng, const Word &w, std::uint32_t id) {
  DictSourceEntry e;
  e.num0 = id;
  e.num2 = rng.Below(400);
  e.num9 = rng.Below(65536);
  e.num11 = rng.Below(1000);
  e.num12 = rng.Below(64);
  e.num13 = static_cast<std::uint32_t>(rng.Next());
  e.text1 = w.stem;
  e.text14 = w.headword;
  char code[16];
  std::snprintf(code, sizeof code, "%c%u%c", w.noun ? 'N' : 'V', rng.Below(60),
                static_cast<char>('a' + rng.Below(6)));
  e.text3 = code;
  std::string grammar = Join(rng, 1 + rng.Below(3), "; ", kGrammar);
  grammar += "; Plural: die ";
  grammar += w.headword;
  grammar += rng.Chance(50) ? "en" : "e";
  e.text4 = std::move(grammar);
  e.text5 = std::string(rng.Pick(kWordClasses));
  if (rng.Chance(55)) e.text6 = Join(rng, 1 + rng.Below(4), ", ", kNotes);
  // A few segmentations carry a quoted bar, which the lookup escapes.
  e.text7 = rng.Chance(2) ? w.segmentation + "'|'" : w.segmentation;
  if (rng.Chance(40)) e.text8 = std::string(rng.Pick(kRegister));
  if (rng.Chance(70)) {
    char ref[24];
    // The width pads but does not cut: id 42 gives "S-0000042", and a ten-digit id still fits the
    // buffer with 13 bytes.
    std::snprintf(ref, sizeof ref, "S-%07u", id);
    e.text10 = ref;
  }
  return e;
}

std::uint64_t TextBytes(const std::optional<std::string> &text) {
  return 4 + (text ? text->size() + 1 : 0);
}

}  // namespace

// Name order matches index order only up to 99: "stem100.kdd" sorts before "stem11.kdd", and
// SetLayout_Read takes the files in name order.
std::string Synth_FileName(std::uint32_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "stem%02u.kdd", index);
  return name;
}

// The first generated file has a name of 23 UTF-8 bytes and a description of 36, so its header
// takes 27 + 4 + 28 + 41 = 100 bytes.
std::uint64_t Synth_HeaderBytes(const DictSourceHeader &header) {
  std::uint64_t n = 27;
  if (header.version == 2) n += 4 + TextBytes(header.name) + TextBytes(header.description);
  return n;
}

// "Haus" with its terminator takes 4 + 4 + 1 + 4 = 13 bytes. An entry adds 28 for its numbers and
// leading field, and at least 4 for each of nine texts, so 64 when all are absent.
std::uint64_t Synth_RecordBytes(const DictSourceRecord &record) {
  std::uint64_t n = 4 + record.headword.size() + (record.storeTerminator ? 1 : 0) + 4;
  for (const DictSourceEntry &e : record.entries) {
    n += 4 + 6 * 4;
    for (const auto *t : {&e.text1, &e.text3, &e.text4, &e.text5, &e.text6, &e.text7, &e.text8,
                          &e.text10, &e.text14}) {
      n += TextBytes(*t);
    }
  }
  return n;
}

SynthSet Synth_Generate(const SynthParams &params) {
  Rng rng(params.seed);
  SynthSet set;
  const std::uint32_t fileCount = std::max<std::uint32_t>(params.files, 1);
  set.files.resize(fileCount);
  for (std::uint32_t f = 0; f < fileCount; ++f) {
    DictSourceHeader &h = set.files[f].header;
    h.version = 2;
    h.number = 100 + f;
    h.name = "Stammwörterbuch Teil " + std::to_string(f + 1);
    h.description = "Synthetischer Bestand für Messungen";
  }

  std::unordered_set<std::string> seen;
  seen.reserve(static_cast<std::size_t>(params.headwords) * 2);
  std::uint32_t id = 1;
  while (set.headwords < params.headwords) {
    Word w = MakeWord(rng);
    // A repeated headword is dropped before anything is counted or an id is used, and the loop
    // draws again. Nouns are already capitalised here, so spellings that differ only in the first
    // letter's case count as two headwords.
    if (!seen.insert(w.headword).second) continue;
    ++set.headwords;
    set.headwordBytes += w.headword.size();
    // Entries: 1 (35%), 2 (25%), 3 (20%), 4 (12%), 5 (8%).
    const std::uint32_t r = rng.Below(100);
    const std::uint32_t n = r < 35 ? 1 : r < 60 ? 2 : r < 80 ? 3 : r < 92 ? 4 : 5;
    std::vector<DictSourceEntry> entries;
    for (std::uint32_t i = 0; i < n; ++i) entries.push_back(MakeEntry(rng, w, id++));
    set.entries += n;

    const std::uint32_t primary = rng.Below(fileCount);
    // A fifth of the headwords with several entries has them split over two files.
    std::uint32_t split = n;
    // A split equal to n means that one record holds all entries. Otherwise it lies in 1 to n - 1,
    // so neither record is empty: with n = 3 the draw is 0 or 1 and the split 1 or 2.
    if (fileCount > 1 && n > 1 && rng.Chance(20)) split = 1 + rng.Below(n - 1);
    DictSourceRecord first{w.headword, true, {}};
    first.entries.assign(std::make_move_iterator(entries.begin()),
                         std::make_move_iterator(entries.begin() + split));
    set.files[primary].records.push_back(std::move(first));
    ++set.records;
    if (split < n) {
      // The offset runs from 1 to fileCount - 1, so the result is never the primary file: with
      // four files and primary 3, a draw of 0 gives 4 % 4 = 0. A split needs at least two files,
      // which keeps the argument of Below above zero. The second half can land in an earlier file
      // than the first.
      const std::uint32_t other = (primary + 1 + rng.Below(fileCount - 1)) % fileCount;
      DictSourceRecord second{w.headword, true, {}};
      second.entries.assign(std::make_move_iterator(entries.begin() + split),
                            std::make_move_iterator(entries.end()));
      set.files[other].records.push_back(std::move(second));
      ++set.records;
      ++set.sharedHeadwords;
    }
  }

  for (DictSource &file : set.files) {
    if (params.sorted) {
      // The order is by UTF-8 bytes, so "Ä" comes after "z". A file holds a headword at most once,
      // because the second half of a split goes elsewhere; no two records tie, and the unstable
      // std::sort still has a single possible result.
      std::sort(file.records.begin(), file.records.end(),
                [](const DictSourceRecord &a, const DictSourceRecord &b) {
                  return a.headword < b.headword;
                });
    }
    set.plaintextBytes += Synth_HeaderBytes(file.header);
    for (const DictSourceRecord &record : file.records) {
      set.plaintextBytes += Synth_RecordBytes(record);
    }
  }
  return set;
}

}  // namespace kivdict::bench
