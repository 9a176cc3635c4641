// Replays the committed fuzz corpora (fuzz/corpus/<harness>) through the
// harnesses, built into this suite without libFuzzer, so that every seed and
// every input that once found a fault runs in every build of the suite, the
// 32-bit one, the sanitizer run and valgrind included. A harness aborts with
// a message when a check fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

struct Harness {
  const char *name;
  int (*run)(const std::uint8_t *data, std::size_t size);
};

const Harness kHarnesses[] = {
#define KIVDICT_FUZZ_HARNESS(name) {#name, KivDictFuzz_##name},
#include "fuzz_harnesses.inc"
#undef KIVDICT_FUZZ_HARNESS
};

class CorpusReplayTest : public ::testing::TestWithParam<Harness> {};

TEST_P(CorpusReplayTest, EveryInputPassesTheHarness) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KIVDICT_FUZZ_CORPUS_DIR) / GetParam().name;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> inputs;
  for (const fs::directory_entry &entry : fs::directory_iterator(dir)) inputs.push_back(entry.path());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path &input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, CorpusReplayTest, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness> &harness) {
                           return std::string(harness.param.name);
                         });

}  // namespace
