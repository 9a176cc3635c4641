// kivdict-bench-gen: writes a synthetic dictionary set with the project's
// writer, plus set.json describing it (sizes the benchmarks divide by).
//   kivdict-bench-gen --headwords N --out DIR [--files K] [--seed S] [--unsorted]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "synth_dict.h"

namespace {

// Builds the whole set in memory from the command-line options, writes it out one dictionary file
// at a time, and finishes with the manifest. The manifest comes last because it needs the byte
// total and the name list gathered while the files are written, so a run that stops at a
// dictionary file leaves set.json untouched. The exit status is 2 for unusable arguments, 1 when a
// directory or file cannot be written, and 0 otherwise.
int Usage() {
  std::fprintf(stderr,
               "usage: kivdict-bench-gen --headwords N --out DIR [--files K] [--seed S] "
               "[--unsorted]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  kivdict::bench::SynthParams params;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last, such as a final "--seed", matches no branch
    // below and so ends in the usage message.
    const bool hasValue = i + 1 < argc;
    if (arg == "--headwords" && hasValue) {
      params.headwords = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--files" && hasValue) {
      params.files = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--seed" && hasValue) {
      params.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--unsorted") {
      params.sorted = false;
    } else {
      return Usage();
    }
  }
  // strtoull and strtoul give 0 for text without digits, so "--files abc" is rejected here along
  // with an explicit 0. A seed of 0 passes.
  if (out.empty() || params.headwords == 0 || params.files == 0) return Usage();

  std::error_code ec;
  // Creates missing parents too, and a directory that already exists is no error. With ec passed,
  // failure is reported below instead of thrown.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }

  const kivdict::bench::SynthSet set = kivdict::bench::Synth_Generate(params);
  std::uint64_t fileBytes = 0;
  std::string fileList;
  for (std::uint32_t f = 0; f < set.files.size(); ++f) {
    const std::string path = out + "/" + kivdict::bench::Synth_FileName(f);
    if (!kivdict::DictSource_WriteFile(path, set.files[f])) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    fileBytes += std::filesystem::file_size(path, ec);
    // The separator goes before every name but the first, so the list fits between the brackets of
    // the JSON array without a trailing comma.
    if (!fileList.empty()) fileList += ", ";
    fileList += '"';
    fileList += kivdict::bench::Synth_FileName(f);
    fileList += '"';
  }

  const std::string manifest = out + "/set.json";
  std::FILE *m = std::fopen(manifest.c_str(), "w");
  if (m == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", manifest.c_str());
    return 1;
  }
  // The casts make each argument match %llu, whatever integer type the field has.
  std::fprintf(m,
               "{\n  \"headwords\": %llu,\n  \"records\": %llu,\n  \"entries\": %llu,\n"
               "  \"shared_headwords\": %llu,\n  \"headword_bytes\": %llu,\n"
               "  \"plaintext_bytes\": %llu,\n"
               "  \"file_bytes\": %llu,\n  \"seed\": %llu,\n  \"sorted\": %s,\n"
               "  \"pattern\": \"*.kdd\",\n  \"files\": [%s]\n}\n",
               static_cast<unsigned long long>(set.headwords),
               static_cast<unsigned long long>(set.records),
               static_cast<unsigned long long>(set.entries),
               static_cast<unsigned long long>(set.sharedHeadwords),
               static_cast<unsigned long long>(set.headwordBytes),
               static_cast<unsigned long long>(set.plaintextBytes),
               static_cast<unsigned long long>(fileBytes),
               static_cast<unsigned long long>(params.seed), params.sorted ? "true" : "false",
               fileList.c_str());
  // Buffered output may reach the disk only at fclose, so a full disk can first show here. The
  // summary is printed either way, and only the exit status tells.
  const bool ok = std::fclose(m) == 0;
  std::printf("%llu headwords, %llu entries, %llu plaintext bytes in %zu files under %s\n",
              static_cast<unsigned long long>(set.headwords),
              static_cast<unsigned long long>(set.entries),
              static_cast<unsigned long long>(set.plaintextBytes), set.files.size(), out.c_str());
  return ok ? 0 : 1;
}
