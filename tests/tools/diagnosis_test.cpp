// The diagnosis of a file that the system fails to read, in the header or
// in the records: the read error in the system's words, where loading
// stops, and what loaded before it, never "cut short". The reads fail
// through the platform layer's seam, in this process.
#include "tools/diagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tools/system_dictionary.h"

namespace kivdict::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ReadErrorDiagnosis : public ::testing::Test {
 protected:
  void SetUp() override {
    DictSource source;
    for (int i = 0; i < 2000; ++i) {
      DictSourceEntry entry;
      entry.num0 = static_cast<std::uint32_t>(i);
      entry.text1 = std::string(40, 'x');
      source.records.push_back({"w" + std::to_string(10000 + i), true, {entry}});
    }
    path_ = scratch_.File("a.kdd");
    ASSERT_TRUE(DictSource_WriteFile(path_, source));
  }
  void TearDown() override { Platform_FailReadsAfter(0, 0); }

  // The one file's load and diagnosis with reads failing after bytes.
  FileDiagnosis DiagnoseFailingAfter(std::uint64_t bytes, int error, FileLoad *file) {
    Platform_FailReadsAfter(bytes, error);
    const LoadReport report = dictionary_.Load(scratch_.path() + "/*.kdd");
    Platform_FailReadsAfter(0, 0);
    EXPECT_EQ(report.files.size(), 1u);
    if (report.files.empty()) return {};
    *file = report.files[0];
    return Diagnose_Load(*file);
  }

  test::ScratchDir scratch_;
  std::string path_;
  SystemDictionary dictionary_;
};

TEST_F(ReadErrorDiagnosis, InTheRecordsTheFileIsDamagedByAReadError) {
  FileLoad file;
  const FileDiagnosis diagnosis = DiagnoseFailingAfter(70000, EIO, &file);
  EXPECT_EQ(diagnosis.state, FileState::kDamaged);
  ASSERT_EQ(diagnosis.problems.size(), 1u);
  const std::string &problem = diagnosis.problems[0];
  EXPECT_THAT(problem,
              HasSubstr("loading stops at byte " + std::to_string(file.detail.endOffset) +
                        ": the system reports a read error (" + std::strerror(EIO) +
                        "); the library loads " + std::to_string(file.detail.records) + " records"))
      << problem;
  EXPECT_THAT(problem, Not(HasSubstr("cut short")));
  EXPECT_GT(file.detail.records, 100u);
  EXPECT_LE(file.detail.endOffset, 70000u);

  const nlohmann::ordered_json json = Diagnosis_ToJson(file, diagnosis);
  EXPECT_EQ(json["read_error"]["errno"], EIO);
  EXPECT_EQ(json["loaded_bytes"], file.detail.endOffset);
}

TEST_F(ReadErrorDiagnosis, InTheHeaderTheFileFailsWithWhereReadingStopped) {
  FileLoad file;
  const FileDiagnosis diagnosis = DiagnoseFailingAfter(20, EACCES, &file);
  EXPECT_EQ(diagnosis.state, FileState::kFailed);
  ASSERT_EQ(diagnosis.problems.size(), 1u);
  EXPECT_EQ(diagnosis.problems[0],
            std::string("it cannot be read: ") + std::strerror(EACCES) + " (at byte 16)");

  // A whole read of the same file: no read error is told.
  const LoadReport report = dictionary_.Load(scratch_.path() + "/*.kdd");
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(Diagnose_Load(report.files[0]).state, FileState::kWhole);
  EXPECT_FALSE(Diagnosis_ToJson(report.files[0], Diagnose_Load(report.files[0]))
                   .contains("read_error"));
}

}  // namespace
}  // namespace kivdict::tool
