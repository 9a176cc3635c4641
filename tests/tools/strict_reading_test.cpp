// The strict reading of a plaintext piece by piece, as check and dump read a
// file while it loads, against the strict reading of the whole plaintext.
#include "tools/strict_reading.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "text/text.h"
#include "tools/diagnosis.h"

namespace kivdict::tool {
namespace {

// What a reading visited and found, for comparing two readings.
struct Seen {
  // The strings are copies: a record's texts are views that end with the callback, so nothing of
  // the record itself may be stored here.
  std::vector<std::string> records;  // number, headword, entries and every field
  // Of parsed.source the test compares the header's name and reserved bytes alone; the records are
  // compared through the strings above.
  DictSourceParseResult parsed;
  DictSourceSeal seal = DictSourceSeal::kNone;
};

// Both readings go through this one function, so two equal strings mean equal headword,
// terminator, entries and fields, and a difference shows as readable text in the failure message.
std::string Describe(const StoredRecord &record, std::size_t number) {
  std::string text = std::to_string(number) + ":" + std::string(record.headword) +
                     (record.storeTerminator ? "" : "(no zero)");
  for (const StoredEntry &entry : record.entries) {
    text += " [";
    for (const auto &field : kStoredEntryFields) {
      if (field.number != nullptr) {
        text += std::to_string(entry.*field.number) + ",";
      } else if (const auto &value = entry.*field.text) {
        // The quotes keep a text that is present but empty ("",) apart from one that is absent
        // (-,). Mixed produces both for text14.
        text += "\"" + std::string(*value) + "\",";
      } else {
        text += "-,";
      }
    }
    // An entry without a size of its own is written as "=", so it cannot be mistaken for one with
    // a number.
    text += entry.textAreaSize ? std::to_string(*entry.textAreaSize) : "=";
    text += "]";
  }
  return text;
}

// The reference side. One view is filled anew for each record, which works because Describe has
// copied everything out before the next record overwrites it. The seal comes from a separate call
// here, while ReadInPieces gets it from Finish.
Seen ReadWhole(const std::string &plaintext) {
  Seen seen;
  StoredRecord view;
  seen.parsed = DictSource_ParseEach(
      plaintext, &kPackableText, [&](const DictSourceRecord &record, std::size_t number) {
        StoredRecord_Of(record, view);
        seen.records.push_back(Describe(view, number));
      });
  seen.seal = DictSource_CheckSeal(plaintext);
  return seen;
}

// piece must be above zero, or the loop would never advance. The last piece may be shorter,
// because substr stops at the end, and an empty plaintext reaches Finish without a single Add.
Seen ReadInPieces(const std::string &plaintext, std::size_t piece) {
  Seen seen;
  StrictReading reading([&](const StoredRecord &record, std::size_t number) {
    seen.records.push_back(Describe(record, number));
  });
  for (std::size_t at = 0; at < plaintext.size(); at += piece) {
    reading.Add(std::string_view(plaintext).substr(at, piece));
  }
  const ContentsCheck check = reading.Finish();
  seen.parsed = check.parsed;
  seen.seal = check.seal;
  return seen;
}

// Varies the records by their index so that the remainders overlap differently. Index 3, for
// example, gets the headword "Wort 3 ä", no terminator and three entries; index 4 gets a plain
// headword, a terminator and no entry.
DictSource Mixed(std::size_t count) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 7;
  // The literal is split because "f" is a hexadecimal digit and would otherwise be taken into the
  // \xBC escape; the "c" in the next line needs the same.
  source.header.name = "Pr\xC3\xBC" "fung";
  source.header.description = "St\xC3\xBC" "cke";
  for (std::size_t r = 0; r < count; ++r) {
    DictSourceRecord record{"Wort " + std::to_string(r) + (r % 3 == 0 ? " \xC3\xA4" : ""),
                            r % 7 != 3, {}};
    for (std::size_t e = 0; e < r % 4; ++e) {
      DictSourceEntry entry;
      entry.num0 = static_cast<std::uint32_t>(r);
      entry.num13 = 0xFFFFFFFFu;
      entry.text1 = record.headword;
      // The lengths run from 1 to 39. An index divisible by 40 is divisible by 4 too, so it has no
      // entry that could carry an empty text4.
      entry.text4 = std::string(r % 40, 'x');
      if (e == 1) entry.text14 = "";
      if (r % 5 == 0) entry.textAreaSize = 500;
      record.entries.push_back(entry);
    }
    source.records.push_back(record);
  }
  return source;
}

// Whole, sealed, changed, cut short, or with stray bytes behind the
// records: the pieces find what the whole finds, whatever their size.
TEST(StrictReading, InPiecesFindsWhatTheWholeReadingFinds) {
  std::string good = DictSource_Serialize(Mixed(60));
  ASSERT_TRUE(DictSource_Seal(good));
  std::vector<std::string> plaintexts = {good, DictSource_Serialize(Mixed(0)),
                                         good.substr(0, 10), good + std::string("\x01", 1)};
  // A fixed seed gives the same changed and shortened plaintexts in each run, so the index in a
  // failure trace can be reproduced.
  std::mt19937 random(20261230);
  for (int i = 0; i < 40; ++i) {
    std::string changed = good;
    const std::size_t at = random() % changed.size();
    // The mask lies between 1 and 255, never 0, so the byte surely differs from the one it
    // replaces.
    changed[at] = static_cast<char>(changed[at] ^ (1 + random() % 255));
    plaintexts.push_back(changed);
    // The length is at most one byte short of the whole and may be 0, which makes the empty
    // plaintext a possible case.
    plaintexts.push_back(good.substr(0, random() % good.size()));
  }
  std::string notUtf8 = DictSource_Serialize(Mixed(10));
  // 0xFF occurs nowhere in UTF-8. Mixed needs at least six records here, since find must meet
  // "Wort 5" for the index to be valid.
  notUtf8[notUtf8.find("Wort 5")] = '\xFF';
  plaintexts.push_back(notUtf8);

  for (std::size_t p = 0; p < plaintexts.size(); ++p) {
    const Seen whole = ReadWhole(plaintexts[p]);
    // Three bytes split numbers and characters alike; one more than the whole size hands
    // everything over in one call and stays above zero even for an empty plaintext.
    for (const std::size_t piece : {std::size_t{3}, std::size_t{61}, std::size_t{1000},
                                    plaintexts[p].size() + 1}) {
      SCOPED_TRACE("plaintext " + std::to_string(p) + " in pieces of " + std::to_string(piece));
      const Seen pieces = ReadInPieces(plaintexts[p], piece);
      // This holds for broken plaintexts as well: the records told before the error must be the
      // same, not just the error.
      EXPECT_EQ(pieces.records, whole.records);
      EXPECT_EQ(pieces.seal, whole.seal);
      EXPECT_EQ(pieces.parsed.ok, whole.parsed.ok);
      EXPECT_EQ(pieces.parsed.error, whole.parsed.error);
      // Offsets count from the start of the plaintext, so a piecewise reading must add up the
      // bytes of the pieces already taken.
      EXPECT_EQ(pieces.parsed.errorOffset, whole.parsed.errorOffset);
      EXPECT_EQ(pieces.parsed.errorRecord, whole.parsed.errorRecord);
      EXPECT_EQ(pieces.parsed.errorEntry, whole.parsed.errorEntry);
      EXPECT_EQ(pieces.parsed.errorField, whole.parsed.errorField);
      EXPECT_EQ(pieces.parsed.errorHeadword, whole.parsed.errorHeadword);
      EXPECT_EQ(pieces.parsed.errorText, whole.parsed.errorText);
      EXPECT_EQ(pieces.parsed.source.header.name, whole.parsed.source.header.name);
      EXPECT_EQ(pieces.parsed.source.header.reserved, whole.parsed.source.header.reserved);
    }
  }
}

// A reading that goes on from where another stopped visits only the rest.
TEST(StrictReading, PassesOverTheRecordsItIsToldToSkip) {
  const std::string plaintext = DictSource_Serialize(Mixed(20));
  std::vector<std::size_t> numbers;
  bool heardHeader = false;
  StrictReading reading([&](const StoredRecord &, std::size_t number) { numbers.push_back(number); },
                        [&](const DictSourceHeader &) { heardHeader = true; }, 15);
  reading.Add(plaintext);
  EXPECT_TRUE(reading.Finish().parsed.ok);
  // Records are numbered from 1, so skipping 15 of 20 makes 16 the first one told.
  EXPECT_EQ(numbers, (std::vector<std::size_t>{16, 17, 18, 19, 20}));
  EXPECT_FALSE(heardHeader);
}

// A text's verdict and its counts, whatever its length and wherever a zero
// byte or a character that is not ASCII stands in it: the ASCII that most
// texts are is read eight bytes at a time, the end of a text overlapping.
TEST(StrictReading, JudgesAndCountsEveryTextWhereverItsCharactersStand) {
  struct Insert {
    std::string bytes;
    char32_t character;  // 0 for a zero byte
  };
  const Insert inserts[] = {{std::string(1, '\0'), 0},
                            {"\xC3\xA4", U'\u00E4'},
                            {"\xE4\xB8\xAD", U'\u4E2D'},
                            {"\xC3", 0}};  // a sequence cut short
  for (const bool count : {true, false}) {
    for (const Insert &insert : inserts) {
      // Lengths up to 18 pass two steps of eight with a remainder, and the inner loop puts the
      // insert at each position, so it falls before, on and behind the step borders.
      for (std::size_t length = 0; length <= 18; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          const std::string text =
              std::string(at, 'a') + insert.bytes + std::string(length - at, 'b');
          SCOPED_TRACE(testing::Message()
                       << "count " << count << ", text " << testing::PrintToString(text));
          DictSource source;
          DictSourceRecord record{"w", true, {DictSourceEntry{}}};
          record.entries[0].text4 = text;
          // A pure ASCII neighbour of the same length shows that what is found in text4 does not
          // spill over into text6.
          record.entries[0].text6 = std::string(length, 'c');
          source.records.push_back(record);
          const std::string plaintext = DictSource_Serialize(source);
          // A record's texts are views that hold only while it is told.
          std::vector<StoredEntry> entries;
          std::string text4Told;
          StrictReading reading([&](const StoredRecord &stored, std::size_t) {
            entries = stored.entries;
            if (!entries.empty() && entries[0].text4) text4Told = std::string(*entries[0].text4);
          });
          reading.CountHostCharacters(count);
          reading.Add(plaintext);
          const bool good = insert.character != 0;
          EXPECT_EQ(reading.Finish().parsed.ok, good);
          // A zero byte or a cut sequence makes the reading fail, so there is no entry whose
          // counts could be examined.
          if (!good) continue;
          ASSERT_EQ(entries.size(), 1u);
          const StoredEntry &entry = entries[0];
          // Bit n of the masks stands for text n: 1 << 4 is 16 for text4 and 1 << 6 is 64 for
          // text6.
          const std::uint32_t text4 = std::uint32_t{1} << 4, text6 = std::uint32_t{1} << 6;
          ASSERT_TRUE(entry.text4.has_value());
          ASSERT_EQ(text4Told, text);
          // The ASCII verdict is expected with counting on or off; keptTexts below is filled only
          // with counting on.
          EXPECT_EQ(entry.asciiTexts, text6);
          // '?' marks a character that the host code page lacks. No insert is itself a question
          // mark, so the comparison is unambiguous.
          const bool kept = HostCodePage_Byte(insert.character) != '?';
          EXPECT_EQ(entry.keptTexts, count ? (kept ? text4 | text6 : text6) : 0u);
          if (count) {
            EXPECT_EQ(entry.hostSizes[6], length);
            if (kept) {
              // The inserted character takes one host byte whatever its UTF-8 length: with length
              // 18, "ä" makes a text of 20 UTF-8 bytes but 19 host bytes.
              EXPECT_EQ(entry.hostSizes[4], length + 1);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kivdict::tool
