// kivdict check over every kind of damage the loader meets (the shapes of
// the damaged-file fixtures of the loader's tests) and the ways a file
// cannot be read at all: each file is named whole, damaged or failed with
// the reason, and a whole set gives exit status 0. info and lookup tell the
// same of a damaged file that loads with KIVDICT_OK. A file that the system
// fails to read is named with the system's error, not as one cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"
#include "tool_runner.h"

namespace kivdict::test {
namespace {

namespace fs = std::filesystem;

// build(k) for the k that makes it end 2 bytes short of a block end,
// followed by those 2 bytes: a 4-byte field then crosses the file's end.
PlainBuilder EndsTwoBytesIntoAField(const std::function<PlainBuilder(std::size_t)> &build) {
  for (std::size_t k = 0;; ++k) {
    PlainBuilder b = build(k);
    if (b.size() % 16 == 14) return b.Bytes(std::string("\x01\x02", 2));
  }
}

PlainBuilder Good() {
  PlainBuilder b;
  b.Header(1);
  b.Text("A").U32(1).Entry(1, "eins");
  return b;
}

struct DamageCase {
  std::string name;     // also the file's name
  std::string bytes;    // the file as it is on disk
  std::string state;    // "whole", "damaged" or "failed"
  std::string phrase;   // part of a problem or detail
};

std::vector<DamageCase> DamageCases() {
  const auto encrypted = [](const PlainBuilder &b) { return DictSource_Encrypt(b.str()); };
  std::vector<DamageCase> cases = {
      {"whole", encrypted(Good()), "whole", ""},
      // headers
      {"reserved-cut", encrypted(PlainBuilder().Bytes(std::string("Ddbd\0", 5)).Bytes(std::string(11, '\0'))),
       "failed", "its header is cut short"},
      {"name-cut", encrypted(PlainBuilder().Header(2).U32(5).U32(50).Bytes("abc")), "failed",
       "its header is cut short"},
      {"name-huge", encrypted(PlainBuilder().Header(2).U32(5).U32(0xFFFFFFFFu)), "failed",
       "its header is cut short"},
      {"name-unterminated",
       encrypted(PlainBuilder().Header(2).U32(5).U32(3).Bytes("abc").U32(2).Bytes("de")), "damaged",
       "strict reading stops at byte 31: the resource name has no terminating zero byte"},
      {"wrong-magic", encrypted(PlainBuilder().Header(1, "Ddbx")), "failed",
       "it is not a dictionary file of this key"},
      {"version-3", encrypted(PlainBuilder().Header(3)), "failed",
       "its header gives format version 3; the library reads versions 1 and 2"},
      // records
      {"headword-cut", encrypted(Good().U32(100).Bytes("xyz")), "damaged",
       "a headword length larger than what the file has left"},
      {"headword-huge", encrypted(Good().U32(0xFFFFFFFFu).Bytes("xyz")), "damaged",
       "the library loads 1 record with 1 entry from the bytes before it"},
      {"count-cut", encrypted(EndsTwoBytesIntoAField([](std::size_t k) {
         PlainBuilder b = Good();
         b.U32(static_cast<std::uint32_t>(k)).Bytes(std::string(k, '\0'));
         return b.Text("B");
       })),
       "damaged", "the file ends inside the record or entry that starts there: it is cut short"},
      {"entry-text-cut", encrypted(Good().Text("C").U32(1).U32(10).U32(3).U32(10).Bytes("abcd").Pad()),
       "damaged", "strict reading stops at byte"},
      {"two-of-five", encrypted(Good().Text("X").U32(5).Entry(1, "x").Entry(2, "y")), "damaged",
       "the library loads 2 records with 3 entries"},
      {"stray-bytes", encrypted(EndsTwoBytesIntoAField([](std::size_t k) {
         PlainBuilder b = Good();
         return b.U32(static_cast<std::uint32_t>(k)).Bytes(std::string(k, '\0'));
       })),
       "damaged", "behind the last record stand 2 bytes that are neither a record nor the zero "
                  "padding"},
      // entries
      {"dropped", encrypted(PlainBuilder(Good()).Text("D").U32(3)
                                .RawEntry(2, 1, 10, std::string("long text\0", 10))
                                .RawEntry(0, 2, 3, std::string("ab\0", 3))
                                .Entry(3, "fits")),
       "damaged", "2 entries are dropped: their texts need more bytes than their text-area size"},
      {"dropped-detail", encrypted(PlainBuilder(Good()).Text("D").U32(1)
                                       .RawEntry(2, 1, 10, std::string("long text\0", 10))),
       "damaged", "of headword \"D\": its texts need 10 bytes, its text-area size is 2"},
      {"text-unterminated",
       encrypted(PlainBuilder().Header(1).Text("A").U32(1).RawEntry(4, 1, 4, "abcd")), "damaged",
       "text1 has no terminating zero byte"},
      {"text-huge", encrypted(PlainBuilder().Header(1).Text("A").U32(2).RawEntry(10, 1, 0xFFFFFFFFu, "abc")),
       "damaged", "loading stops at byte"},
      // the container and the file system
      {"odd-size", encrypted(Good()) + "12345", "damaged",
       "its size (117 bytes) is not a whole number of 16-byte blocks: its last 5 bytes cannot be "
       "decrypted"},
      {"short", "0123456789", "failed", "it is shorter than one 16-byte block (10 bytes)"},
      {"empty", "", "failed", "it is empty"},
      {"plaintext", Good().Pad().str(), "failed", "a dictionary plaintext that was never encrypted"},
      {"source", "{\"headword\": \"Haus\"}\n" + std::string(30, ' '), "failed",
       "it looks like a source (JSON Lines or CSV) for pack"},
  };
  // A file of another key: its first four bytes, and this tool's fingerprint.
  const std::string other = std::string("\x12\x34\xAB\xCD", 4) + std::string(28, '\x77');
  cases.push_back({"other-key", other, "failed",
                   "that key's fingerprint is 1234abcd; this tool's is " +
                       DictSource_KeyFingerprint()});
  return cases;
}

class ToolCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const DamageCase &c : DamageCases()) {
      ASSERT_TRUE(DictSource_WriteBytes(dir_.File(c.name + ".kdd"), c.bytes)) << c.name;
    }
    fs::create_symlink(dir_.File("nowhere"), dir_.File("dangling.kdd"));
    ASSERT_EQ(::mkfifo(dir_.File("fifo.kdd").c_str(), 0600), 0);
  }

  ScratchDir dir_;
};

TEST_F(ToolCheck, NamesEveryDamageAndWhatTheLibraryLoads) {
  const ToolRun run = RunTool({"check", "--json", dir_.path() + "/*.kdd"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  std::map<std::string, nlohmann::json> files;
  for (const nlohmann::json &file : report["files"]) {
    files[fs::path(file["path"].get<std::string>()).stem().string()] = file;
  }
  std::vector<DamageCase> cases = DamageCases();
  cases.push_back({"dangling", "", "failed", "it is a symbolic link to a file that does not exist"});
  cases.push_back({"fifo", "", "failed", "it is not a regular file but a FIFO"});
  ASSERT_EQ(files.size(), cases.size());
  for (const DamageCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(files.count(c.name), 1u);
    const nlohmann::json &file = files[c.name];
    EXPECT_EQ(file["state"], c.state) << file.dump(1);
    if (c.state == "whole") {
      EXPECT_TRUE(file["problems"].empty()) << file.dump(1);
      continue;
    }
    std::string said;
    for (const auto &line : file["problems"]) said += line.get<std::string>() + "\n";
    for (const auto &line : file["details"]) said += line.get<std::string>() + "\n";
    EXPECT_TRUE(Contains(said, c.phrase)) << said;
  }
  EXPECT_EQ(report["files_checked"], cases.size());
  EXPECT_EQ(report["files_whole"], 1);

  // The figures of a damaged file: what loads, and what stands behind.
  const nlohmann::json &cut = files["two-of-five"];
  EXPECT_EQ(cut["records"], 2);
  EXPECT_EQ(cut["entries"], 3);
  EXPECT_GT(cut["bytes_behind"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(cut["loaded_bytes"].get<std::uint64_t>() + cut["bytes_behind"].get<std::uint64_t>(),
            cut["file_size"].get<std::uint64_t>());
  EXPECT_EQ(files["dropped"]["dropped_entries"].size(), 2u);
}

TEST_F(ToolCheck, AWholeSetPassesAndTheTableSaysSo) {
  fs::create_directory(dir_.File("good"));
  fs::copy_file(dir_.File("whole.kdd"), dir_.File("good/a.kdd"));
  const std::string pattern = dir_.File("good") + "/*.kdd";
  const ToolRun whole = RunTool({"check", pattern});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.out, "whole    " + dir_.File("good/a.kdd") +
                           ": 1 record, 1 entry, 112 bytes\n"
                           "1 file: 1 whole, 0 damaged, 0 failed; 1 headword, 1 record, 1 entry; "
                           "0 warnings\n");

  // Several patterns; one damaged file makes the status 1.
  const ToolRun two = RunTool({"check", pattern, dir_.File("odd-size.kdd")});
  EXPECT_EQ(two.exitCode, 1);
  EXPECT_TRUE(Contains(two.out, "DAMAGED  " + dir_.File("odd-size.kdd") + "\n         its size"))
      << two.out;
  EXPECT_TRUE(Contains(two.out, "2 files: 1 whole, 1 damaged, 0 failed")) << two.out;

  const ToolRun none = RunTool({"check", dir_.File("none") + "/*.kdd"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(Contains(none.err, "kivdict: no file matches")) << none.err;
}

TEST_F(ToolCheck, WarnsOfWhatTheLibraryWillChangeAcrossTheSet) {
  fs::create_directory(dir_.File("set"));
  DictSource a;
  DictSourceEntry entry;
  entry.num9 = 70000;
  a.records.push_back({"日本", true, {entry}});
  DictSource b;
  b.records.push_back({"中国", true, {DictSourceEntry{}}});
  b.records.push_back({"中国", true, {}});
  ASSERT_TRUE(DictSource_WriteFile(dir_.File("set/a.kdd"), a));
  ASSERT_TRUE(DictSource_WriteFile(dir_.File("set/b.kdd"), b));
  const std::string pattern = dir_.File("set") + "/*.kdd";
  const ToolRun run = RunTool({"check", pattern});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "warning: record 1 (\"日本\"): num9 of entry 1 is 70000; its "
                                "record field (16 bits) keeps only its low bits, 4464\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "warning: record 1 (\"中国\"): headword \"中国\" becomes \"??\" in "
                                "the host code page, as does \"日本\" at record 1 of \"" +
                                    dir_.File("set/a.kdd") + "\""))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "warning: record 2 (\"中国\"): headword \"中国\" also stands at "
                                "record 1 of \"" + dir_.File("set/b.kdd") + "\""))
      << run.out;
  const ToolRun strict = RunTool({"check", "--strict", pattern});
  EXPECT_EQ(strict.exitCode, 1);
}

TEST_F(ToolCheck, InfoAndLookupShowADamagedFileWithWhatIsLost) {
  fs::create_directory(dir_.File("two"));
  fs::copy_file(dir_.File("whole.kdd"), dir_.File("two/a.kdd"));
  fs::copy_file(dir_.File("two-of-five.kdd"), dir_.File("two/b.kdd"));
  const std::string pattern = dir_.File("two") + "/*.kdd";
  const ToolRun info = RunTool({"info", pattern});
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_TRUE(Contains(info.out, "files        2 found, 2 loaded, 1 damaged\n"
                                 "  loaded  " + dir_.File("two/a.kdd") + "\n"
                                 "  DAMAGED " + dir_.File("two/b.kdd") + "\n"
                                 "          loading stops at byte "))
      << info.out;
  EXPECT_TRUE(Contains(info.out, "status       KIVDICT_OK (0): success\n")) << info.out;
  const std::string damaged = "kivdict: \"" + dir_.File("two/b.kdd") + "\" is damaged: loading "
                              "stops at byte ";
  EXPECT_TRUE(Contains(info.err, damaged)) << info.err;
  EXPECT_TRUE(Contains(info.err, "kivdict: 1 of 2 files is damaged; the loader returned "
                                 "KIVDICT_OK (0): success\n"))
      << info.err;

  const ToolRun lookup = RunTool({"lookup", "--json", pattern, "X"});
  EXPECT_EQ(lookup.exitCode, 1);
  EXPECT_TRUE(Contains(lookup.err, damaged)) << lookup.err;
  EXPECT_TRUE(Contains(lookup.out, "\"num0\":2")) << lookup.out;  // what did load is answered

  const ToolRun json = RunTool({"info", "--json", pattern});
  const nlohmann::json object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["files_damaged"], 1);
  EXPECT_EQ(object["files"][1]["state"], "damaged");
}

TEST_F(ToolCheck, AnUnreadableFileGivesTheSystemsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  fs::create_directory(dir_.File("locked"));
  const std::string locked = dir_.File("locked/a.kdd");
  fs::copy_file(dir_.File("whole.kdd"), locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const ToolRun run = RunTool({"check", dir_.File("locked") + "/*.kdd"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.out, "it cannot be opened: Permission denied")) << run.out;
}

#if defined(__linux__)
TEST(ToolCheckReadError, ARealReadErrorIsNamedWithTheSystemsText) {
  // /proc/self/mem is a regular file of size 0 to stat, and its read at
  // offset 0 fails: nothing is mapped at address 0 (of kivdict's process,
  // for the tool).
  const int fd = ::open("/proc/self/mem", O_RDONLY);
  if (fd < 0) GTEST_SKIP() << "/proc/self/mem cannot be opened";
  char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  const int error = errno;
  ::close(fd);
  if (got >= 0) GTEST_SKIP() << "reading /proc/self/mem at offset 0 does not fail";

  const ToolRun run = RunTool({"check", "/proc/self/me?"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.out, "FAILED   /proc/self/mem\n         it cannot be read: " +
                                    std::string(std::strerror(error)) + " (at byte 0)\n"))
      << run.out;
  EXPECT_FALSE(Contains(run.out, "empty")) << run.out;

  const ToolRun json = RunTool({"check", "--json", "/proc/self/me?"});
  const nlohmann::json file = nlohmann::json::parse(json.out)["files"][0];
  EXPECT_EQ(file["state"], "failed");
  EXPECT_EQ(file["read_error"]["errno"], error);
  EXPECT_EQ(file["read_error"]["text"], std::strerror(error));
}
#endif

}  // namespace
}  // namespace kivdict::test
