// The encrypted block reader: decryption checked against the openssl
// command, the block handling of reads of every shape (a block decrypted
// only when a read reaches it, across many fills of the reader's buffer),
// and the ends of files, a read error told apart from a file cut short.
#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "dictfile/dict_file_reader.h"
#include "dictfile/dict_format.h"
#include "platform/platform.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

using test::ScratchDir;

std::string Pattern(std::size_t size, unsigned seed = 11) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + seed);
  return bytes;
}

std::string Head(const void *bytes, std::size_t size) {
  return std::string(static_cast<const char *>(bytes), size);
}

class DictFileReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { Platform_FailReadsAfter(0, 0); }

  // A file holding the encryption of plaintext under the configured key.
  std::string Encrypted(const std::string &name, const std::string &plaintext) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(DictSource_WritePlaintext(path, plaintext));
    return path;
  }
  ScratchDir dir_;
};

TEST_F(DictFileReaderTest, DeliversWhatOpensslEncrypted) {
  if (!test::OpensslAvailable()) GTEST_SKIP() << "no openssl command on this machine";
  const std::string plain = Pattern(80);
  const std::optional<std::string> cipher = test::OpensslEncrypt(plain, dir_.path());
  ASSERT_TRUE(cipher.has_value());
  ASSERT_EQ(cipher->size(), plain.size());
  // The writer encrypts as openssl does.
  EXPECT_TRUE(DictSource_Encrypt(plain) == *cipher);

  const std::string path = dir_.File("openssl.kdd");
  ASSERT_TRUE(DictSource_WriteBytes(path, *cipher));
  DictFile *reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  std::string delivered;
  unsigned char byte = 0;
  while (DictFile_Read(&byte, 1, 1, reader) == 1) delivered.push_back(static_cast<char>(byte));
  EXPECT_TRUE(delivered == plain) << "the reader's plaintext differs from openssl's input";
  EXPECT_EQ(DictFile_Close(reader), 0);
}

// Decrypted bytes the reader holds that no read has taken yet.
std::uint32_t Ready(const DictFile *reader) { return reader->decrypted - reader->next; }

// The blocks decrypted so far: the reader decrypts the file's blocks in
// order, each once, so they are the decrypted bytes behind it in sixteens.
std::uint64_t BlocksDecrypted(const DictFile *reader) {
  return (reader->base + reader->decrypted) / 16;
}

TEST_F(DictFileReaderTest, ReadsTakeBlocksOnlyAsNeeded) {
  const std::string plain = Pattern(32);
  const std::string path = Encrypted("two-blocks.kdd", plain);
  DictFile *reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  unsigned char out[40] = {};

  // Empty requests return 0 and consume nothing.
  EXPECT_EQ(DictFile_Read(out, 4, 0, reader), 0u);
  EXPECT_EQ(DictFile_Read(out, 0, 4, reader), 0u);
  EXPECT_EQ(BlocksDecrypted(reader), 0u);
  EXPECT_EQ(DictFile_Position(reader), 0u);

  // 4 + 1 + 11 bytes are exactly the first block.
  EXPECT_EQ(DictFile_Read(out, 4, 1, reader), 1u);
  EXPECT_EQ(DictFile_Read(out + 4, 1, 1, reader), 1u);
  EXPECT_EQ(DictFile_Read(out + 5, 1, 11, reader), 11u);
  EXPECT_EQ(Head(out, 16), plain.substr(0, 16));
  EXPECT_EQ(BlocksDecrypted(reader), 1u);
  EXPECT_EQ(Ready(reader), 0u);
  // The next byte decrypts the next block.
  EXPECT_EQ(DictFile_Read(out, 1, 1, reader), 1u);
  EXPECT_EQ(out[0], static_cast<unsigned char>(plain[16]));
  EXPECT_EQ(BlocksDecrypted(reader), 2u);
  EXPECT_EQ(Ready(reader), 15u);
  DictFile_Close(reader);

  // 20 bytes from the start leave 12 decrypted bytes waiting.
  reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(DictFile_Read(out, 20, 1, reader), 1u);
  EXPECT_EQ(Head(out, 20), plain.substr(0, 20));
  EXPECT_EQ(Ready(reader), 12u);
  EXPECT_EQ(Head(reader->buffer + reader->next, 12), plain.substr(20, 12));
  EXPECT_EQ(DictFile_Position(reader), 20u);
  EXPECT_EQ(DictFile_Remaining(reader), 12u);
  // A read past the last block fails; the bytes up to the end are delivered.
  EXPECT_EQ(DictFile_Read(out, 4, 4, reader), 0u);
  EXPECT_EQ(Head(out, 12), plain.substr(20, 12));
  EXPECT_EQ(DictFile_Position(reader), 32u);
  EXPECT_EQ(DictFile_Remaining(reader), 0u);
  EXPECT_EQ(DictFile_Read(out, 1, 1, reader), 0u);
  DictFile_Close(reader);

  // Items of several bytes: the count comes back, never a partial count.
  reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(DictFile_Read(out, 4, 7, reader), 7u);
  EXPECT_EQ(DictFile_Read(out, 4, 2, reader), 0u);
  DictFile_Close(reader);
}

TEST_F(DictFileReaderTest, ReadsAcrossManyBufferFillsDecryptNothingAhead) {
  // Several buffers' worth, read in pieces of every size: numbers, texts,
  // reads that end on a buffer's last byte and reads larger than a buffer.
  const std::size_t size = 3 * kDictFileBufferSize + 5 * 16;
  const std::string plain = Pattern(size, 5);
  const std::string path = Encrypted("large.kdd", plain);
  DictFile *reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  std::mt19937 rng(16);
  std::vector<std::uint32_t> pieces;
  for (std::uint32_t i = 1; i <= 40; ++i) pieces.push_back(i);
  pieces.push_back(kDictFileBufferSize - 7);
  pieces.push_back(kDictFileBufferSize + 9);
  std::string delivered;
  std::vector<char> out(2 * kDictFileBufferSize);
  while (delivered.size() < size) {
    std::uint32_t want = pieces[rng() % pieces.size()];
    want = static_cast<std::uint32_t>(std::min<std::size_t>(want, size - delivered.size()));
    const std::uint64_t at = DictFile_Position(reader);
    ASSERT_EQ(at, delivered.size());
    ASSERT_EQ(DictFile_Remaining(reader), size - at);
    if (want == 4 && rng() % 2 == 0) {
      std::uint32_t number = 0;
      ASSERT_TRUE(DictFile_ReadU32(reader, &number));
      const std::string bytes = plain.substr(static_cast<std::size_t>(at), 4);
      EXPECT_EQ(number, format::GetU32(reinterpret_cast<const unsigned char *>(bytes.data())));
      delivered += bytes;
    } else {
      ASSERT_TRUE(DictFile_ReadBytes(out.data(), want, reader)) << "at " << at;
      delivered.append(out.data(), want);
    }
    // Only the blocks that reads reached are decrypted.
    ASSERT_EQ(BlocksDecrypted(reader), (delivered.size() + 15) / 16) << "at " << at;
  }
  EXPECT_TRUE(delivered == plain);
  EXPECT_EQ(DictFile_Read(out.data(), 1, 1, reader), 0u);
  EXPECT_EQ(DictFile_Close(reader), 0);
}

TEST_F(DictFileReaderTest, IncompleteLastBlockEndsTheFile) {
  const std::string plain = Pattern(32);
  const std::string whole = DictSource_Encrypt(plain);
  for (std::size_t extra = 1; extra < 16; ++extra) {
    SCOPED_TRACE("extra bytes: " + std::to_string(extra));
    const std::string path = dir_.File("partial-" + std::to_string(extra) + ".kdd");
    ASSERT_TRUE(DictSource_WriteBytes(path, whole + Pattern(extra, 99)));
    DictFile *reader = DictFile_Open(path.c_str());
    ASSERT_NE(reader, nullptr);
    unsigned char out[32] = {};
    EXPECT_EQ(DictFile_Read(out, 20, 1, reader), 1u);
    EXPECT_EQ(Head(out, 20), plain.substr(0, 20));
    // Reaching into the incomplete block fails, now and later.
    EXPECT_EQ(DictFile_Read(out, 13, 1, reader), 0u);
    EXPECT_EQ(Head(out, 12), plain.substr(20, 12));
    EXPECT_EQ(DictFile_Read(out, 1, 1, reader), 0u);
    EXPECT_EQ(DictFile_Close(reader), 0);
  }
}

TEST_F(DictFileReaderTest, AReadErrorEndsTheFileAndIsNotTakenForItsEnd) {
  const std::string plain = Pattern(3 * kDictFileBufferSize, 7);
  const std::string path = Encrypted("three-buffers.kdd", plain);
  // The second fill of the buffer gets 100 bytes, then the read fails: the
  // reads deliver the 6 whole blocks of them and no more.
  const std::uint64_t stop = kDictFileBufferSize + 96;
  // Reads the file in pieces of 4096 bytes up to where they fail.
  const auto readAll = [&](DictFile *reader) {
    std::string delivered;
    std::vector<char> out(4096);
    while (DictFile_Read(out.data(), 1, 4096, reader) == 4096) delivered.append(out.data(), 4096);
    delivered.append(out.data(),
                     static_cast<std::size_t>(DictFile_Position(reader)) - delivered.size());
    return delivered;
  };

  Platform_FailReadsAfter(kDictFileBufferSize + 100, EIO);
  DictFile *reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(readAll(reader) == plain.substr(0, stop));
  EXPECT_EQ(DictFile_Position(reader), stop);
  EXPECT_EQ(DictFile_ReadError(reader), EIO);
  EXPECT_EQ(DictFile_Remaining(reader), 0u);
  // The reader stays at its end: the stream is not read again, although
  // the seam is off now and the file holds more.
  Platform_FailReadsAfter(0, 0);
  unsigned char byte = 0;
  EXPECT_EQ(DictFile_Read(&byte, 1, 1, reader), 0u);
  EXPECT_EQ(DictFile_Position(reader), stop);
  EXPECT_EQ(DictFile_ReadError(reader), EIO);
  DictFile_Close(reader);

  // The same bytes as a file that ends there: no read error.
  const std::string cut = dir_.File("cut.kdd");
  ASSERT_TRUE(DictSource_WriteBytes(cut, DictSource_Encrypt(plain).substr(0, stop + 4)));
  reader = DictFile_Open(cut.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(readAll(reader) == plain.substr(0, stop));
  EXPECT_EQ(DictFile_ReadError(reader), 0);
  DictFile_Close(reader);
}

TEST_F(DictFileReaderTest, EmptyFileOpensAndReadsNothing) {
  const std::string path = dir_.File("empty.kdd");
  ASSERT_TRUE(DictSource_WriteBytes(path, ""));
  DictFile *reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  unsigned char out[4];
  EXPECT_EQ(DictFile_Read(out, 4, 1, reader), 0u);
  EXPECT_EQ(DictFile_Close(reader), 0);
}

TEST_F(DictFileReaderTest, EveryOpenStartsFromTheZeroIv) {
  // Two files that share their first block and differ behind it.
  const std::string first = Pattern(48, 1);
  std::string second = Pattern(48, 2);
  second.replace(0, 16, first, 0, 16);
  const std::string a = Encrypted("a.kdd", first);
  const std::string b = Encrypted("b.kdd", second);
  for (const auto &[path, plain] : {std::pair{a, first}, std::pair{b, second}, std::pair{a, first}}) {
    DictFile *reader = DictFile_Open(path.c_str());
    ASSERT_NE(reader, nullptr);
    std::string out(48, '\0');
    EXPECT_EQ(DictFile_Read(out.data(), 1, 48, reader), 48u);
    EXPECT_TRUE(out == plain);
    DictFile_Close(reader);
  }
  // A file left half read does not disturb the next one.
  DictFile *reader = DictFile_Open(a.c_str());
  ASSERT_NE(reader, nullptr);
  unsigned char block[16];
  EXPECT_EQ(DictFile_Read(block, 16, 1, reader), 1u);
  DictFile_Close(reader);
  reader = DictFile_Open(b.c_str());
  ASSERT_NE(reader, nullptr);
  std::string out(48, '\0');
  EXPECT_EQ(DictFile_Read(out.data(), 48, 1, reader), 1u);
  EXPECT_TRUE(out == second);
  DictFile_Close(reader);
}

TEST_F(DictFileReaderTest, MissingFileOpensNothingAndPrintsNothing) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(DictFile_Open(dir_.File("no-such-file.kdd").c_str()), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DictFileReaderTest, FullCipherTableFailsTheOpen) {
  const std::string path = Encrypted("any.kdd", Pattern(16));
  // Take AES out of LibTomCrypt's table and fill the table with other
  // descriptors, so that registering AES fails.
  ASSERT_EQ(unregister_cipher(&aes_desc), CRYPT_OK);
  std::vector<std::string> names(150);
  std::vector<ltc_cipher_descriptor> fillers;
  fillers.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = "filler" + std::to_string(i);
    ltc_cipher_descriptor filler = aes_desc;
    filler.name = names[i].c_str();
    filler.ID = static_cast<unsigned char>(100 + i);
    fillers.push_back(filler);
    if (register_cipher(&fillers.back()) == -1) break;
  }
  ::testing::internal::CaptureStderr();
  DictFile *reader = DictFile_Open(path.c_str());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  for (const ltc_cipher_descriptor &filler : fillers) unregister_cipher(&filler);
  EXPECT_EQ(reader, nullptr);
  EXPECT_EQ(printed, "Error registering cipher.\n");
  if (reader != nullptr) DictFile_Close(reader);

  // With room in the table again, the next open works.
  reader = DictFile_Open(path.c_str());
  ASSERT_NE(reader, nullptr);
  DictFile_Close(reader);
}

}  // namespace
}  // namespace kivdict
