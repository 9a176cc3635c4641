// The writer and the strict reader of dictionary files: the plaintext the
// writer produces, byte by byte; the strict reader as its inverse; and the
// strict reader's errors on damaged plaintexts.
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

using test::PlainBuilder;

// One source that covers the variants the format has to keep apart: an explicit text-area size
// beside a derived one, an empty text beside an absent one, a headword stored without its zero
// byte, a record without entries and an entry without texts. Several tests below depend on its
// three records, their order and its reserved bytes.
DictSource Sample() {
  DictSource source;
  source.header.version = 2;
  source.header.number = 0x01020304;
  source.header.name = "Name";
  source.header.description = "";  // present and empty
  // The reserved field is 18 bytes long and starts at file offset 5, so these two are its first
  // and last bytes, at offsets 5 and 22.
  source.header.reserved[0] = 0xAA;
  source.header.reserved[17] = 0x55;
  DictSourceEntry full;
  full.num0 = 1;
  full.num2 = 2;
  full.num9 = 9;
  full.num11 = 11;
  full.num12 = 12;
  full.num13 = 0xFFFFFFFFu;
  full.text1 = "eins";
  full.text3 = "drei";
  full.text5 = "f\xC3\xBCnf";
  full.text8 = "";
  full.text14 = "vierzehn";
  DictSourceEntry slack;
  slack.text10 = "zehn";
  // "zehn" needs only 5 bytes, so 40 cannot be derived from the texts. The reader has to hand it
  // back for the file to be written the same again.
  slack.textAreaSize = 40;
  source.records.push_back({"Haus", true, {full, slack}});
  source.records.push_back({"Boot", false, {}});
  // The literal is split because a hex escape takes in every hex digit that follows, and the 'e'
  // would become part of it.
  source.records.push_back({"Stra\xC3\x9F" "e", true, {DictSourceEntry{}}});
  return source;
}

TEST(DictSourceTest, SerializesTheFileFormat) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 7;
  // The description stays unset and is written as a bare length of 0, whereas a text that is
  // present but empty, like text14 below, is written as length 1 and a zero byte.
  source.header.name.emplace("A");
  source.header.reserved[3] = 0xEE;
  DictSourceEntry entry;
  entry.num0 = 5;
  entry.num12 = 0x11223344;
  entry.text1 = "x";
  entry.text14 = "";
  source.records.push_back({"Hu", true, {entry}});
  source.records.push_back({"", false, {entry}});  // empty: no count, no entries
  source.records.push_back({"Ab", false, {}});

  // Built by hand so that the layout is checked independently of the writer. The entry's text-area
  // size is 3: two bytes for "x" and its zero byte, one for the empty text14. After text1 come
  // num2, the lengths of text3 to text8, num9, text10, num11, num12, num13 and text14. The strings
  // with inner zero bytes need their explicit lengths, or they would end at the first zero.
  PlainBuilder expected;
  expected.Bytes(std::string("Ddbd\0", 5))
      .Bytes(std::string("\0\0\0\xEE", 4) + std::string(14, '\0'))
      .U32(2).U32(7).U32(2).Bytes(std::string("A\0", 2)).U32(0)
      .U32(3).Bytes(std::string("Hu\0", 3)).U32(1)
      .U32(3).U32(5).U32(2).Bytes(std::string("x\0", 2)).U32(0)
      .U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)
      .U32(0).U32(0).U32(0).U32(0x11223344).U32(0).U32(1).Bytes(std::string(1, '\0'))
      .U32(0)
      .U32(2).Bytes("Ab").U32(0)
      .Pad();
  const std::string plaintext = DictSource_Serialize(source);
  EXPECT_EQ(plaintext.size() % 16, 0u);
  EXPECT_TRUE(plaintext == expected.str());
}

// A source whose version is not set is written as version 1. Its name is dropped without an error,
// and the records would follow straight after the version number.
TEST(DictSourceTest, VersionOneHeaderHasNoResourceFields) {
  DictSource source;
  source.header.name = "ignored";
  const std::string plaintext = DictSource_Serialize(source);
  EXPECT_TRUE(plaintext == PlainBuilder().Header(1).Pad().str());
}

TEST(DictSourceTest, StrictReaderInvertsTheWriter) {
  const DictSource source = Sample();
  const std::string plaintext = DictSource_Serialize(source);
  const DictSourceParseResult parsed = DictSource_Parse(plaintext);
  ASSERT_TRUE(parsed.ok) << parsed.error << " at " << parsed.errorOffset;
  EXPECT_EQ(parsed.source.header.version, 2u);
  EXPECT_EQ(parsed.source.header.name, "Name");
  // Compares an optional with a text, so an absent description would fail here: present and empty
  // must not turn into absent.
  EXPECT_EQ(parsed.source.header.description, "");
  ASSERT_EQ(parsed.source.records.size(), 3u);
  EXPECT_FALSE(parsed.source.records[1].storeTerminator);
  EXPECT_EQ(parsed.source.records[0].entries[1].textAreaSize, 40u);
  // The file stores a text-area size for this entry too, but it equals the sum of the stored
  // texts, so the reader leaves the field unset. Comparing the serialized bytes alone could not
  // show this, as both forms write the same number.
  EXPECT_FALSE(parsed.source.records[0].entries[0].textAreaSize.has_value());
  EXPECT_TRUE(DictSource_Serialize(parsed.source) == plaintext);
}

TEST(DictSourceTest, StrictReaderRecordByRecordHearsEveryRecordAsTheWholeReadingHoldsIt) {
  // The visited record is reused: a later record must not keep anything of
  // an earlier one (texts, a text-area size, entries), in either order.
  const DictSource source = Sample();
  DictSource reversed = source;
  std::reverse(reversed.records.begin(), reversed.records.end());
  // Must come after the records are reversed: back() is then "Haus", the one record with two
  // entries. The entry with the explicit size 40 now precedes the one without, which would show a
  // size left over from the entry before.
  std::reverse(reversed.records.back().entries.begin(), reversed.records.back().entries.end());
  for (const DictSource *each : {&source, static_cast<const DictSource *>(&reversed)}) {
    const std::string plaintext = DictSource_Serialize(*each);
    std::vector<DictSourceRecord> heard;
    std::vector<std::size_t> numbers;
    const DictSourceParseResult parsed =
        DictSource_ParseEach(plaintext, nullptr, [&](const DictSourceRecord &record, std::size_t n) {
          // The copy is needed because the reader reuses the visited record for the next one.
          heard.push_back(record);
          numbers.push_back(n);
        });
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // With a visitor the records go only to the callback; the result carries the header alone.
    EXPECT_TRUE(parsed.source.records.empty());
    DictSource rebuilt;
    rebuilt.header = parsed.source.header;
    rebuilt.records = heard;
    EXPECT_TRUE(DictSource_Serialize(rebuilt) == plaintext);
    EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2, 3}));
  }
}

TEST(DictSourceTest, StrictReaderSkipsEmptyRecordsAndTrailingZeros) {
  PlainBuilder b;
  // Two empty headwords, one of length 0 and one made of three zero bytes. Neither is followed by
  // an entry count: a reader that expected one after the first would take the 3 for it and lose
  // its place.
  b.Header(1).U32(0).U32(3).Bytes(std::string(3, '\0'));
  // The 40 zero bytes are more than the padding of a block can be, and read as ten headword
  // lengths of 0 that yield no records.
  b.U32(2).Bytes(std::string("A\0", 2)).U32(1).Entry(1, "x").Bytes(std::string(40, '\0'));
  const DictSourceParseResult parsed = DictSource_Parse(b.str());
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.source.records.size(), 1u);
  EXPECT_EQ(parsed.source.records[0].headword, "A");
  EXPECT_EQ(parsed.source.records[0].entries.at(0).text1, "x");
}

TEST(DictSourceTest, StrictReaderNamesTheDamage) {
  // Puts the same 33 bytes in front of each damaged record: 27 of header, 4 of headword length and
  // 2 of headword. The entry count then stands at 33, the text-area size at 37, num0 at 41, the
  // length of text1 at 45 and its bytes at 49, which is where the offsets below come from.
  const auto record = [](PlainBuilder &b) -> PlainBuilder & {
    return b.Header(1).U32(2).Bytes(std::string("A\0", 2));
  };
  struct Case {
    const char *name;
    std::string plaintext;
    const char *error;  // a piece of the message
    std::size_t offset;
  };
  PlainBuilder entryCount, shortArea, noZero, innerZero, longText, innerHeadword, cut;
  // An entry takes at least 64 bytes (its text-area size, six numbers and nine text lengths), so
  // the single one present cannot be a thousand.
  record(entryCount).U32(1000).Entry(1, "x");
  record(shortArea).U32(1).U32(1).U32(1).Text("abc");
  // The 13 fields behind text1 complete the entry, which leaves the text-area size as its only
  // fault.
  for (int i = 0; i < 13; ++i) shortArea.U32(0);
  const std::string more(64, '\x01');  // so that the entry count passes
  record(noZero).U32(1).U32(2).U32(1).U32(2).Bytes("ab").Bytes(more);
  record(innerZero).U32(1).U32(4).U32(1).U32(4).Bytes(std::string("a\0b\0", 4)).Bytes(more);
  // The length 400 also exceeds the text-area size 4; the expected message shows that running past
  // the end is reported first.
  record(longText).U32(1).U32(4).U32(1).U32(400).Bytes("abc").Bytes(more);
  innerHeadword.Header(1).U32(4).Bytes(std::string("A\0B\0", 4)).U32(0);
  record(cut).U32(1).Entry(1, "x");
  // A text with bad content is reported at its length field, a text that runs past the end at the
  // first byte behind that field: 31 and 35 for the name, 45 and 49 for text1. In the last case
  // text14 is the 13th field after text1, which ends at 51, so its length stands at 51 + 12 * 4 =
  // 99.
  const Case cases[] = {
      {"short header", PlainBuilder().Header(1).str().substr(0, 20), "ends inside its header", 0},
      {"wrong magic", PlainBuilder().Header(1, "Ddbx").str(), "magic", 0},
      {"version 3", PlainBuilder().Header(3).str(), "unknown format version 3", 23},
      {"name length beyond the end", PlainBuilder().Header(2).U32(0).U32(99).Bytes("x").str(),
       "runs past the end", 35},
      {"name without zero byte", PlainBuilder().Header(2).U32(0).U32(1).Bytes("x").U32(0).str(),
       "the resource name has no terminating zero byte", 31},
      {"entry count beyond the end", entryCount.str(), "entry count 1000", 33},
      {"texts overrun T", shortArea.str(), "more than its text-area size 1", 37},
      {"text without zero byte", noZero.str(), "text1 has no terminating zero byte", 45},
      {"text with an inner zero", innerZero.str(), "text1 holds a zero byte", 45},
      {"text beyond the end", longText.str(), "text1 of 400 bytes runs past the end", 49},
      {"headword with an inner zero", innerHeadword.str(), "headword holds a zero byte", 27},
      {"file ends inside an entry", cut.str().substr(0, cut.size() - 2),
       "ends inside the length of text14", 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DictSourceParseResult parsed = DictSource_Parse(c.plaintext);
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.errorOffset, c.offset);
  }
}

// A rule for the test: no text may hold an 'x'.
std::size_t FirstX(std::string_view text) { return text.find('x'); }
// The function returns the position of the offending byte, or npos if the text passes. The phrase
// is put behind the field's name in the message, and the position is reported counting from 1: 1
// in "axb" becomes byte 2.
const DictSourceTextRule kNoX = {&FirstX, "holds an x"};

TEST(DictSourceTest, StrictReaderTellsWhereAFaultStandsAndKeepsTheCallersRule) {
  struct Case {
    const char *name;
    std::string plaintext;
    // Both count from 1. Entry 0 means the fault is in the headword, record 0 that it is in the
    // header.
    std::size_t record, entry;
    const char *field, *headword, *error;
    std::optional<std::string> text;  // the stored text that broke the rule
  };
  PlainBuilder second, headword, name, cut;
  second.Header(1).Text("A").U32(1).Entry(1, "a").Text("B").U32(2).Entry(2, "b").Entry(3, "axb");
  headword.Header(1).Text("A").U32(0).Text("xy").U32(0);
  name.Header(2).U32(1).Text("x").U32(0);
  cut.Header(1).Text("A").U32(0).Text("B").U32(1).Entry(1, "b");
  const Case cases[] = {
      {"entry text", second.str(), 2, 2, "text1", "B", "text1 holds an x (from its byte 2 on)",
       "axb"},
      {"headword", headword.str(), 2, 0, "headword", "xy", "the headword holds an x", "xy"},
      {"header text", name.str(), 0, 0, "name", "", "the resource name holds an x", "x"},
      {"cut entry", cut.str().substr(0, cut.size() - 2), 2, 1, "text14", "B",
       "ends inside the length of text14", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DictSourceParseResult parsed = DictSource_Parse(c.plaintext, &kNoX);
    ASSERT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.errorRecord, c.record);
    EXPECT_EQ(parsed.errorEntry, c.entry);
    EXPECT_EQ(parsed.errorField, c.field);
    EXPECT_EQ(parsed.errorHeadword, c.headword);
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.errorText, c.text);
    // What stands before the fault is kept.
    EXPECT_EQ(parsed.source.records.size(), c.record == 0 ? 0u : c.record - 1);
  }
  // Without the rule the same texts pass.
  EXPECT_TRUE(DictSource_Parse(second.str()).ok);
}

TEST(DictSourceTest, TheChecksumTellsAChangedPlaintextAndLeavesTheFirstBlock) {
  DictSource source = Sample();
  // Sample's last reserved byte lies at offset 22, inside the seal's own bytes 16 to 22, and Seal
  // refuses that source as it stands (see the end of this test).
  source.header.reserved = {};
  const std::string plain = DictSource_Serialize(source);
  std::string sealed = plain;
  ASSERT_TRUE(DictSource_Seal(sealed));
  EXPECT_EQ(DictSource_CheckSeal(plain), DictSourceSeal::kNone);
  EXPECT_EQ(DictSource_CheckSeal(sealed), DictSourceSeal::kIntact);
  // The first block, and with it the key's fingerprint, is untouched; the
  // loader and the strict reader read the sealed file as the plain one.
  EXPECT_EQ(sealed.substr(0, 16), plain.substr(0, 16));
  // Only the 7 bytes from 16 to 22 may differ: a tag of 3 bytes, then the checksum of 4. The
  // version number starts at 23.
  EXPECT_EQ(sealed.substr(23), plain.substr(23));
  const DictSourceParseResult parsed = DictSource_Parse(sealed);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(DictSource_IsSealReserved(parsed.source.header.reserved));
  EXPECT_FALSE(DictSource_IsSealReserved(DictSource_Parse(plain).source.header.reserved));
  // Any changed byte, the padding's and the header's included, breaks it.
  for (const std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{20}, std::size_t{23},
                               plain.size() / 2, plain.size() - 1}) {
    std::string changed = sealed;
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    EXPECT_EQ(DictSource_CheckSeal(changed), DictSourceSeal::kBroken) << at;
  }
  // Reserved bytes of another writer stay as they are.
  std::string foreign = DictSource_Serialize(Sample());
  EXPECT_FALSE(DictSource_Seal(foreign));
  EXPECT_EQ(foreign, DictSource_Serialize(Sample()));
  std::string tiny = "Ddbd";
  EXPECT_FALSE(DictSource_Seal(tiny));
}

// The checksum is the CRC-32 of the plaintext (seal bytes as zero), over
// the lengths and alignments of the fast paths and their ends, whole and
// heard in pieces of any size.
TEST(DictSourceTest, TheChecksumIsTheCrc32OfThePlaintextWholeOrInPieces) {
  // A plain bit-by-bit CRC-32, slow but independent of the code under test. The next assertion
  // checks it against the standard's known value for "123456789".
  const auto reference = [](std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
      crc ^= static_cast<unsigned char>(c);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
  };
  ASSERT_EQ(reference("123456789"), 0xCBF43926u);
  std::mt19937 random(31);
  std::vector<std::size_t> sizes;
  // 23 is the shortest length that holds the whole seal.
  for (std::size_t n = 23; n <= 300; ++n) sizes.push_back(n);
  for (const std::size_t n : {1000, 4096 + 7, 65536 + 13, 300000}) sizes.push_back(n);
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    // One byte more in front, so that the plaintext starts off alignment.
    std::string buffer(size + 1, '\0');
    for (char &c : buffer) c = static_cast<char>(random());
    std::string plain = buffer.substr(1);
    // The checksum is defined with the seal's bytes as zero, so they are cleared before the
    // reference is computed.
    std::fill(plain.begin() + 16, plain.begin() + 23, '\0');
    const std::uint32_t expected = reference(plain);
    ASSERT_TRUE(DictSource_Seal(plain));
    const auto *stored = reinterpret_cast<const unsigned char *>(plain.data() + 19);
    EXPECT_EQ(format::GetU32(stored), expected);
    EXPECT_EQ(DictSource_CheckSeal(plain), DictSourceSeal::kIntact);
    DictSourceSealCheck pieces;
    for (std::size_t at = 0; at < plain.size();) {
      // Pieces of 0 to 300 bytes: empty ones occur, and a cut may fall inside the seal's bytes, so
      // the check has to keep its position from one piece to the next.
      const std::size_t take = std::min<std::size_t>(random() % 301, plain.size() - at);
      pieces.Add(std::string_view(plain).substr(at, take));
      at += take;
    }
    EXPECT_EQ(pieces.Result(), DictSourceSeal::kIntact);
    // Any byte behind the tag, the stored checksum's included, changed, breaks it.
    char &changed = plain[plain.size() - 1 - random() % (plain.size() - 19)];
    // The index runs from 19 to the last byte. At size 23 the remainder is 0 to 3, which picks one
    // of the bytes 22 down to 19, all of them the stored checksum.
    changed = static_cast<char>(changed ^ 0x01);
    EXPECT_EQ(DictSource_CheckSeal(plain), DictSourceSeal::kBroken);
  }
}

TEST(DictSourceTest, FilesRoundTripThroughTheCipher) {
  test::ScratchDir dir;
  const std::string path = dir.File("sample.kdd");
  const DictSource source = Sample();
  ASSERT_TRUE(DictSource_WriteFile(path, source));
  const std::optional<std::string> plaintext = DictSource_Decrypt(test::ReadFileText(path));
  ASSERT_TRUE(plaintext.has_value());
  EXPECT_TRUE(*plaintext == DictSource_Serialize(source));

  // Plaintext is padded to whole blocks before it is encrypted.
  ASSERT_TRUE(DictSource_WritePlaintext(path, "abc"));
  EXPECT_EQ(DictSource_Decrypt(test::ReadFileText(path)), std::string("abc") + std::string(13, '\0'));

  // 11 bytes are not a whole number of 16-byte blocks, so there is no plaintext to return.
  EXPECT_EQ(DictSource_Decrypt("not a block"), std::nullopt);
  // In place, the same bytes.
  ASSERT_TRUE(DictSource_WriteFile(path, source));
  std::string inPlace = test::ReadFileText(path);
  ASSERT_TRUE(DictSource_DecryptInPlace(inPlace));
  EXPECT_TRUE(inPlace == DictSource_Serialize(source));
  std::string odd = "not a block";
  EXPECT_FALSE(DictSource_DecryptInPlace(odd));
  // A refused decryption leaves the caller's bytes as they were.
  EXPECT_EQ(odd, "not a block");
  // The writer does not create a missing directory but reports the failure.
  EXPECT_FALSE(DictSource_WriteBytes(dir.File("no-dir/x.kdd"), "x"));
}

}  // namespace
}  // namespace kivdict
