// What the loader tells its observer: why a file failed, where and why its
// records ended, what it kept and which entries it dropped, and how far a
// load has got. The tool's diagnosis of a set rests on these reports, so
// each kind of damage must be told apart and located exactly, and a read
// error must not pass for a file cut short.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/sys_dict.h"
#include "dictfile/dict_file_loader.h"
#include "kivdict/kivdict.h"
#include "platform/platform.h"
#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"

namespace kivdict {
namespace {

using test::PlainBuilder;

// Keeps every report and dropped entry, with the texts copied.
class Recorder : public DictLoadObserver {
 public:
  struct Dropped {
    std::uint64_t offset;
    std::string headword;
    std::uint32_t textAreaSize;
    std::uint64_t textsNeed;
  };

  void FileLoaded(const DictLoadReport &report) override {
    reports.push_back(report);
    paths.emplace_back(report.path);
  }
  void EntryDropped(const DictDroppedEntry &entry) override {
    dropped.push_back({entry.offset, entry.headword, entry.textAreaSize, entry.textsNeed});
  }
  void Reading(const char *path, std::uint64_t position, std::uint64_t fileSize) override {
    reading.push_back({path, position, fileSize, reports.size()});
  }

  struct Progress {
    std::string path;
    std::uint64_t position;
    std::uint64_t fileSize;
    std::size_t filesLoaded;  // FileLoaded calls before it
  };

  std::vector<DictLoadReport> reports;
  std::vector<std::string> paths;
  std::vector<Dropped> dropped;
  std::vector<Progress> reading;
};

class DictLoadReportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Platform_FailReadsAfter(0, 0);
    DictDB_CleanUpSysDict();
  }

  // Loads path with a recorder and returns its one report.
  DictLoadReport Load(const std::string &path) {
    recorder_ = Recorder();
    const std::int32_t status = DictFile_Load(SysDict_Instance(), path.c_str(), &recorder_);
    EXPECT_EQ(recorder_.reports.size(), 1u);
    if (recorder_.reports.empty()) return {};
    EXPECT_EQ(recorder_.reports[0].status, status);
    EXPECT_EQ(recorder_.paths[0], path);
    return recorder_.reports[0];
  }

  DictLoadReport LoadPlaintext(const std::string &plaintext) {
    const std::string path = dir_.File("f.kdd");
    EXPECT_TRUE(DictSource_WritePlaintext(path, plaintext));
    return Load(path);
  }

  test::ScratchDir dir_;
  Recorder recorder_;
};

TEST_F(DictLoadReportTest, FilesThatCannotBeReadSayWhy) {
  const DictLoadReport missing = Load(dir_.File("missing.kdd"));
  EXPECT_EQ(missing.status, KIVDICT_E_LOAD);
  EXPECT_EQ(missing.failure, DictLoadFailure::kOpen);
  EXPECT_EQ(missing.systemError, ENOENT);

  std::filesystem::create_directory(dir_.File("folder.kdd"));
  const DictLoadReport folder = Load(dir_.File("folder.kdd"));
  EXPECT_EQ(folder.status, KIVDICT_E_LOAD);

#if !defined(_WIN32)  // Windows refuses to open a folder at all
  EXPECT_EQ(folder.failure, DictLoadFailure::kNotRegular);
  ASSERT_EQ(mkfifo(dir_.File("fifo.kdd").c_str(), 0600), 0);
  EXPECT_EQ(Load(dir_.File("fifo.kdd")).failure, DictLoadFailure::kNotRegular);

  std::filesystem::create_symlink(dir_.File("nowhere.kdd"), dir_.File("dangling.kdd"));
  const DictLoadReport dangling = Load(dir_.File("dangling.kdd"));
  EXPECT_EQ(dangling.failure, DictLoadFailure::kOpen);
  EXPECT_EQ(dangling.systemError, ENOENT);

  if (geteuid() != 0) {  // root reads any file
    const std::string locked = dir_.File("locked.kdd");
    ASSERT_TRUE(DictSource_WritePlaintext(locked, PlainBuilder().Header(1).Pad().str()));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const DictLoadReport unreadable = Load(locked);
    EXPECT_EQ(unreadable.failure, DictLoadFailure::kOpen);
    EXPECT_EQ(unreadable.systemError, EACCES);
  }
#endif
}

TEST_F(DictLoadReportTest, HeaderFailuresAreToldApart) {
  struct Case {
    const char *name;
    std::string plaintext;
    DictLoadFailure failure;
    std::uint32_t version;
    bool resourceMerged;
  };
  const Case cases[] = {
      {"good version 1", PlainBuilder().Header(1).Pad().str(), DictLoadFailure::kNone, 1, false},
      {"good version 2", PlainBuilder().Header(2).U32(3).Text("N").Text("D").Pad().str(),
       DictLoadFailure::kNone, 2, true},
      {"wrong magic", PlainBuilder().Header(1, "Ddbx").Pad().str(), DictLoadFailure::kBadMagic, 1,
       false},
      {"wrong magic, version 2 merged all the same",
       PlainBuilder().Header(2, "XXXX").U32(3).Text("N").Text("D").Pad().str(),
       DictLoadFailure::kBadMagic, 2, true},
      {"version 3", PlainBuilder().Header(3).Pad().str(), DictLoadFailure::kBadVersion, 3, false},
      {"ends inside the header", PlainBuilder().Header(1).str().substr(0, 16),
       DictLoadFailure::kHeaderTruncated, 0, false},
      {"name runs past the end", PlainBuilder().Header(2).U32(3).U32(400).Bytes("x").Pad().str(),
       DictLoadFailure::kHeaderTruncated, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DictLoadReport report = LoadPlaintext(c.plaintext);
    EXPECT_EQ(report.failure, c.failure);
    EXPECT_EQ(report.status, c.failure == DictLoadFailure::kNone ? KIVDICT_OK : KIVDICT_E_LOAD);
    EXPECT_EQ(report.version, c.version);
    EXPECT_EQ(report.resourceMerged, c.resourceMerged);
    EXPECT_EQ(report.fileSize, format::PaddedSize(c.plaintext.size()));
    DictDB_CleanUpSysDict();
  }
}

// A plaintext without its padding, and where its second record starts.
struct Layout {
  std::string plaintext;
  std::size_t secondRecord;
};

// Header, record "A" with two entries, then a record with a headword of 40
// bytes and one entry.
const std::string kLongHeadword = "B" + std::string(39, 'b');

Layout TwoRecords() {
  PlainBuilder b;
  b.Header(1);
  b.Text("A").U32(2).Entry(1, "eins").Entry(2, "zwei");
  const std::size_t second = b.size();
  b.Text(kLongHeadword).U32(1).Entry(3, "drei");
  return {b.str(), second};
}

TEST_F(DictLoadReportTest, AWholeFileEndsCleanlyWithEverythingCounted) {
  const Layout layout = TwoRecords();
  const DictLoadReport report = LoadPlaintext(layout.plaintext);
  EXPECT_EQ(report.failure, DictLoadFailure::kNone);
  EXPECT_EQ(report.end, DictRecordsEnd::kEnd);
  EXPECT_EQ(report.records, 2u);
  EXPECT_EQ(report.newHeadwords, 2u);
  EXPECT_EQ(report.entries, 3u);
  EXPECT_EQ(report.droppedEntries, 0u);
  const std::size_t padded = format::PaddedSize(layout.plaintext.size());
  EXPECT_LE(report.endOffset, padded);
  EXPECT_GT(report.endOffset + 4, padded);

  // The same file again: the headwords are no longer new.
  const DictLoadReport again = LoadPlaintext(layout.plaintext);
  EXPECT_EQ(again.records, 2u);
  EXPECT_EQ(again.newHeadwords, 0u);
  EXPECT_EQ(again.entries, 3u);
}

TEST_F(DictLoadReportTest, DamagedRecordsAreLocated) {
  const Layout layout = TwoRecords();
  const std::size_t second = layout.secondRecord;
  const std::size_t entry = second + 4 + kLongHeadword.size() + 1 + 4;
  const std::string whole = DictSource_Encrypt(layout.plaintext);
  // A file cut at a block boundary, as a write that stops half way leaves it.
  const auto cut = [&](std::size_t inside) {
    return whole.substr(0, format::PaddedSize(inside + 1));
  };
  // Two bytes other than zeros behind the last record, where only a
  // headword length can start.
  PlainBuilder stray = PlainBuilder().Bytes(layout.plaintext);
  for (std::size_t k = 0; (stray.size() + 2) % 16 != 0; ++k) {
    stray = PlainBuilder().Bytes(layout.plaintext).U32(static_cast<std::uint32_t>(k));
    stray.Bytes(std::string(k, '\0'));
  }
  const std::size_t strayOffset = stray.size();
  stray.Bytes("\x01\x02");

  struct Case {
    const char *name;
    std::string fileBytes;
    DictRecordsEnd end;
    std::uint64_t endOffset;
    std::uint64_t records, entries;
  };
  const Case cases[] = {
      // A headword length is checked against what the file has left before
      // anything is read, so a cut headword shows as one that is too long.
      {"cut inside a headword", cut(second + 5), DictRecordsEnd::kHeadwordTooLong, second, 1, 2},
      {"cut inside an entry", cut(entry + 1), DictRecordsEnd::kTruncated, entry, 2, 2},
      {"headword longer than the file",
       DictSource_Encrypt(layout.plaintext.substr(0, second) +
                          PlainBuilder().U32(1000).Bytes("B").str()),
       DictRecordsEnd::kHeadwordTooLong, second, 1, 2},
      {"stray bytes behind the last record", DictSource_Encrypt(stray.str()),
       DictRecordsEnd::kTruncated, strayOffset, 2, 3},
  };
  const std::string path = dir_.File("f.kdd");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DictSource_WriteBytes(path, c.fileBytes));
    const DictLoadReport report = Load(path);
    EXPECT_EQ(report.status, KIVDICT_OK);
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.endOffset, c.endOffset);
    EXPECT_EQ(report.records, c.records);
    EXPECT_EQ(report.entries, c.entries);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(DictLoadReportTest, DroppedEntriesAreNamedWithTheirRecord) {
  PlainBuilder b;
  b.Header(1);
  b.Text("A").U32(3).Entry(1, "eins");
  const std::size_t dropped = b.size();
  b.RawEntry(2, 2, 10, std::string("long text\0", 10)).Entry(3, "drei");
  const DictLoadReport report = LoadPlaintext(b.Pad().str());
  EXPECT_EQ(report.end, DictRecordsEnd::kEnd);
  EXPECT_EQ(report.entries, 2u);
  EXPECT_EQ(report.droppedEntries, 1u);
  ASSERT_EQ(recorder_.dropped.size(), 1u);
  EXPECT_EQ(recorder_.dropped[0].offset, dropped);
  EXPECT_EQ(recorder_.dropped[0].headword, "A");
  EXPECT_EQ(recorder_.dropped[0].textAreaSize, 2u);
  EXPECT_EQ(recorder_.dropped[0].textsNeed, 10u);
}

TEST_F(DictLoadReportTest, TheSizeOnDiskShowsAnIncompleteLastBlock) {
  const std::string path = dir_.File("f.kdd");
  const std::string whole = DictSource_Encrypt(TwoRecords().plaintext);
  ASSERT_TRUE(DictSource_WriteBytes(path, whole + "abc"));
  ASSERT_EQ(whole.size() % 16, 0u);
  const DictLoadReport report = Load(path);
  EXPECT_EQ(report.status, KIVDICT_OK);
  EXPECT_EQ(report.fileSize, whole.size() + 3);
  EXPECT_EQ(report.records, 2u);
}

// A file of several buffers' worth: count records "w00000", "w00001", ...
// with one entry each, and where each record's entry starts and the record
// ends.
struct ManyRecords {
  std::string plaintext;
  std::vector<std::size_t> entryStart, recordEnd;
};

ManyRecords Many(std::size_t count) {
  ManyRecords many;
  PlainBuilder b;
  b.Header(1);
  for (std::size_t i = 0; i < count; ++i) {
    std::string headword = std::to_string(100000 + i);  // "w00000" for i = 0
    headword[0] = 'w';
    b.Text(headword).U32(1);
    many.entryStart.push_back(b.size());
    b.Entry(static_cast<std::uint32_t>(i), std::string(40, static_cast<char>('a' + i % 26)));
    many.recordEnd.push_back(b.size());
  }
  many.plaintext = b.Pad().str();
  return many;
}

TEST_F(DictLoadReportTest, AReadErrorInTheHeaderFailsTheFileAndSaysSo) {
  struct Case {
    const char *name;
    std::string plaintext;
    std::uint64_t bytes;   // what reads deliver before the error
    int error;
    std::uint64_t offset;  // where reading the header stops
  };
  const Case cases[] = {
      {"at the first read", PlainBuilder().Header(1).Pad().str(), 0, EIO, 0},
      // The reserved bytes are delivered up to the end of the one whole block.
      {"inside the reserved bytes", PlainBuilder().Header(1).Pad().str(), 20, EIO, 16},
      // The name is longer than what the reader can still deliver, so its
      // bytes are not read at all.
      {"inside a version-2 name",
       PlainBuilder().Header(2).U32(3).Text(std::string(40, 'N')).Text("D").Pad().str(), 52,
       EACCES, 35},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("f.kdd");
    const std::string whole = DictSource_Encrypt(c.plaintext);
    ASSERT_TRUE(DictSource_WriteBytes(path, whole));
    Platform_FailReadsAfter(c.bytes, c.error);
    const DictLoadReport failed = Load(path);
    Platform_FailReadsAfter(0, 0);
    EXPECT_EQ(failed.status, KIVDICT_E_LOAD);
    EXPECT_EQ(failed.failure, DictLoadFailure::kReadError);
    EXPECT_EQ(failed.systemError, c.error);
    EXPECT_EQ(failed.endOffset, c.offset);
    EXPECT_FALSE(failed.resourceMerged);
    EXPECT_EQ(failed.fileSize, whole.size());

    // The same bytes as a file that ends there: cut short, no system error.
    ASSERT_TRUE(DictSource_WriteBytes(path, whole.substr(0, static_cast<std::size_t>(c.bytes))));
    const DictLoadReport cut = Load(path);
    EXPECT_EQ(cut.failure, DictLoadFailure::kHeaderTruncated);
    EXPECT_EQ(cut.systemError, 0);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(DictLoadReportTest, AReadErrorInTheRecordsKeepsWhatCameBefore) {
  const ManyRecords many = Many(3000);
  ASSERT_GT(many.plaintext.size(), 4 * kDictFileBufferSize);
  const std::string whole = DictSource_Encrypt(many.plaintext);
  const std::string path = dir_.File("f.kdd");
  // Reads fail 20 bytes into an entry: in the reader's first fill of its
  // buffer, and in a later one.
  const auto firstAfter = [&](std::size_t offset) {
    return static_cast<std::size_t>(
        std::upper_bound(many.entryStart.begin(), many.entryStart.end(), offset) -
        many.entryStart.begin());
  };
  for (const std::size_t k : {firstAfter(30000), firstAfter(2 * kDictFileBufferSize + 5000)}) {
    SCOPED_TRACE("read error inside the entry of record " + std::to_string(k));
    const std::size_t stop = format::PaddedSize(many.entryStart[k] + 20);
    ASSERT_LT(stop, many.recordEnd[k]);

    ASSERT_TRUE(DictSource_WriteBytes(path, whole));
    Platform_FailReadsAfter(stop, EIO);
    const DictLoadReport failed = Load(path);
    Platform_FailReadsAfter(0, 0);
    EXPECT_EQ(failed.status, KIVDICT_OK);
    EXPECT_EQ(failed.failure, DictLoadFailure::kNone);
    EXPECT_EQ(failed.end, DictRecordsEnd::kReadError);
    EXPECT_EQ(failed.systemError, EIO);
    EXPECT_EQ(failed.endOffset, many.entryStart[k]);
    // Record k counts, its headword and entry count having been read; its
    // entry does not.
    EXPECT_EQ(failed.records, k + 1);
    EXPECT_EQ(failed.entries, k);
    EXPECT_EQ(failed.fileSize, whole.size());
    const test::IndexListing index = test::SystemIndex();
    ASSERT_EQ(index.size(), k + 1);
    EXPECT_EQ(test::EntryIds(index[k - 1].second),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(k - 1)});
    EXPECT_TRUE(index[k].second.empty());
    DictDB_CleanUpSysDict();

    // The file cut at the same byte: the same records, told as cut short.
    ASSERT_TRUE(DictSource_WriteBytes(path, whole.substr(0, stop)));
    const DictLoadReport cut = Load(path);
    EXPECT_EQ(cut.end, DictRecordsEnd::kTruncated);
    EXPECT_EQ(cut.systemError, 0);
    EXPECT_EQ(cut.endOffset, failed.endOffset);
    EXPECT_EQ(cut.records, failed.records);
    EXPECT_EQ(cut.entries, failed.entries);
    DictDB_CleanUpSysDict();
  }
}

TEST_F(DictLoadReportTest, TheObserverHearsHowFarTheLoadHasGot) {
  const ManyRecords many = Many(3000);
  const std::string path = dir_.File("f.kdd");
  ASSERT_TRUE(DictSource_WritePlaintext(path, many.plaintext));
  const std::uint64_t size = many.plaintext.size();

  const DictLoadReport report = Load(path);
  EXPECT_EQ(report.end, DictRecordsEnd::kEnd);
  const std::string observed = test::IndexSummary();
  const std::vector<Recorder::Progress> &reading = recorder_.reading;
  // One call each time the reader fetches the next buffer's worth, from the
  // second one on (the first holds the header).
  ASSERT_EQ(reading.size(), size / kDictFileBufferSize);
  std::uint64_t last = 0;
  for (const Recorder::Progress &call : reading) {
    EXPECT_EQ(call.path, path);
    EXPECT_EQ(call.fileSize, size);
    EXPECT_EQ(call.filesLoaded, 0u);  // all before the file's report
    EXPECT_GT(call.position, last);
    EXPECT_LE(call.position, size);
    last = call.position;
  }
  EXPECT_GT(last + kDictFileBufferSize, size);

  // Without an observer the load is the same.
  DictDB_CleanUpSysDict();
  EXPECT_EQ(DictFile_Load(SysDict_Instance(), path.c_str()), KIVDICT_OK);
  EXPECT_EQ(test::IndexSummary(), observed);
}

}  // namespace
}  // namespace kivdict
