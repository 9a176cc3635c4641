// The kivdict program as a user runs it: pack and dump give back the source,
// lookup prints what the library returns, and every error path ends with a
// clear message and its exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kivdict/kivdict.h"
#include "source/dict_source.h"
#include "support/dict_fixture.h"
#include "support/test_paths.h"
#include "text/text.h"
#include "tool_runner.h"
#include "tools/source_json.h"
#include "tricky_source.h"

namespace kivdict::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// Tests pair the two sample locations by stem: a source "x.jsonl" here has its packed file "x.kdd"
// in KIVDICT_SAMPLE_BUILD_DIR. Both paths are compile-time definitions, so the tests do not depend
// on the working directory.
const std::string kSampleSourceDir = KIVDICT_SAMPLE_SOURCE_DIR;
// The wildcard stays inside the string. The same pattern goes to the tool's lookup and info and to
// DictDB_InitSysDict, so a comparison between tool and library is about one set of files.
const std::string kSamplePattern = std::string(KIVDICT_SAMPLE_BUILD_DIR) + "/*.kdd";

// Directory iteration has no defined order, so the result is sorted. Callers that take front()
// then pack the same source on each run, and failures come in a stable order. The extension must
// be exactly ".jsonl"; other files in the directory are passed over.
std::vector<fs::path> SampleSources() {
  std::vector<fs::path> sources;
  for (const auto &item : fs::directory_iterator(kSampleSourceDir)) {
    if (item.path().extension() == ".jsonl") sources.push_back(item.path());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

// Every line of standard error is a warning or a note, never an error.
bool OnlyWarnings(const std::string &err) {
  // Walks the text line by line. For "x: warning: y\n" the newline is at 13, start becomes 14,
  // which is the size, and the loop ends. Empty text returns true, while a blank line returns
  // false because it holds neither marker.
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    // Without a final newline end is npos, and end - start is then a huge unsigned count. substr
    // cuts that to the rest of the text, so an unterminated last line is still checked.
    const std::string line = err.substr(start, end - start);
    if (!Contains(line, ": warning: ") && !Contains(line, "kivdict: note: ")) return false;
    start = end == std::string::npos ? err.size() : end + 1;
  }
  return true;
}

// Compares whole files as bytes, so a sample source must be written exactly as dump writes it: a
// change of spacing or field order in a sample fails here even if its meaning is the same.
TEST(ToolRoundTrip, SampleSourcesPackAndDumpBackToThemselvesInEveryFormat) {
  ScratchDir scratch;
  const std::vector<fs::path> sources = SampleSources();
  // An empty or wrong sample directory would leave the loop with nothing to do and the test would
  // pass, so a minimum number of sources is demanded first.
  ASSERT_GE(sources.size(), 2u);
  for (const fs::path &source : sources) {
    // The assertions in the loop are the same for each source; the trace adds the source's path to
    // a failure message.
    SCOPED_TRACE(source.string());
    const std::string name = source.stem().string();
    const std::string packed = scratch.File(name + ".kdd");
    const ToolRun pack = RunTool({"pack", source.string(), packed});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_TRUE(OnlyWarnings(pack.err)) << pack.err;
    EXPECT_THAT(pack.out, HasSubstr("kivdict: wrote \"" + packed + "\": "));
    const ToolRun dump = RunTool({"dump", packed});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Unlike pack, which may warn about a sample, dump must have nothing to say about a file that
    // pack has just written.
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(dump.out, ReadFileText(source.string()));

    // Through CSV and TSV: dump into a file of that format, pack it, and the
    // dictionary file is the same, byte for byte.
    for (const std::string format : {"csv", "tsv"}) {
      // No --format is given here, so both dump and pack have to take the format from the file
      // name's extension.
      const std::string sheet = scratch.File(name + "." + format);
      const ToolRun toSheet = RunTool({"dump", packed, sheet});
      ASSERT_EQ(toSheet.exitCode, 0) << toSheet.err;
      EXPECT_EQ(toSheet.out, "");
      const std::string repacked = scratch.File(name + "-" + format + ".kdd");
      const ToolRun fromSheet = RunTool({"pack", "--quiet", sheet, repacked});
      ASSERT_EQ(fromSheet.exitCode, 0) << fromSheet.err;
      EXPECT_EQ(fromSheet.out, "");
      // Comparing the packed files is stricter than comparing dumps: a value that the sheet format
      // lost would change the plaintext. The comparison relies on equal sources and an equal key
      // giving equal file bytes.
      EXPECT_EQ(ReadFileText(repacked), ReadFileText(packed)) << format;
      // The same through standard input and output with --format.
      const ToolRun toStdout = RunTool({"dump", "--format", format, packed});
      // Here the output has no file name to take a format from, so --format decides, and the text
      // must match what dump wrote into the sheet file.
      EXPECT_EQ(toStdout.out, ReadFileText(sheet));
    }
  }
}

// Packs nothing itself but reads the files that the build left behind. It fails if the build
// packed with another key than the tool under test has, or if a packed sample no longer matches
// its source.
TEST(ToolRoundTrip, TheBuildPacksTheSampleSetWithTheConfiguredKey) {
  for (const fs::path &source : SampleSources()) {
    const std::string packed =
        std::string(KIVDICT_SAMPLE_BUILD_DIR) + "/" + source.stem().string() + ".kdd";
    const ToolRun dump = RunTool({"dump", packed});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, ReadFileText(source.string())) << source;
  }
}

// Builds the expected file by a second route: read the JSON, serialise it, seal the plaintext and
// let the openssl command encrypt it. The round-trip tests could not notice an encryption error
// that pack and dump share; this comparison can.
TEST(ToolPack, EncryptsWithTheConfiguredKeyAsOpensslDoes) {
  // The check comes before any other work, so a machine without the command reports the test as
  // skipped and not as failed.
  if (!OpensslAvailable()) GTEST_SKIP() << "no openssl command";
  ScratchDir scratch;
  const fs::path source = SampleSources().front();
  const tool::SourceReadResult read = tool::SourceJson_Read(ReadFileText(source.string()));
  ASSERT_TRUE(read.ok);
  std::string plaintext = DictSource_Serialize(read.source);
  ASSERT_TRUE(DictSource_Seal(plaintext));
  // An empty optional means that openssl gave no result. The assertion on the next line has to
  // stay ahead of the dereference of expected below.
  const std::optional<std::string> expected = OpensslEncrypt(plaintext, scratch.path());
  ASSERT_TRUE(expected.has_value());
  const ToolRun pack = RunTool({"pack", source.string(), scratch.File("p.kdd")});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(ReadFileText(scratch.File("p.kdd")), *expected);
}

// The texts cover characters of two, three and four UTF-8 bytes, an empty text, the '|' separators
// that occur inside field values, and characters that JSON must escape. The long one is 400 + 2 +
// 3 = 405 bytes and ends in two multi-byte characters.
TEST(ToolRoundTrip, TrickyTextsPackAndDumpBackToThemselves) {
  DictSource source = TrickySource(
      {"Käse Öl Übel äöü ÄÖÜ", "Straße ß", "Bœuf Œuvre œ Œ", "2,50 €", "Ćevapčići „Zitat“", "",
       "a'|'b'|'c", "'|'|'", "\" \\ / \t", std::string(400, 'x') + "ä€", "\xF0\x9F\x98\x80"});
  // An empty name beside a filled description checks that the one can be missing without the other
  // being lost or moved.
  source.header.name = "";
  source.header.description = "Beschreibung – „mit“ €";
  // The expected text comes from the JSON writer and is not typed out here. The same text is
  // packed and then compared with the dump, so the test does not depend on how the writer escapes
  // or spaces it.
  const std::string expected = tool::SourceJson_Write(source).text;
  ScratchDir scratch;
  ASSERT_TRUE(DictSource_WriteBytes(scratch.File("tricky.jsonl"), expected));
  const ToolRun pack = RunTool({"pack", scratch.File("tricky.jsonl"), scratch.File("t.kdd")});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  const ToolRun dump = RunTool({"dump", scratch.File("t.kdd")});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, expected);
}

TEST(ToolRoundTrip, VersionOneSourceAndWhatTheFormatDoesNotKeep) {
  ScratchDir scratch;
  // The source has no header line and its one entry sets no field. The dump must give back exactly
  // this, so it may neither add a header nor spell out default values.
  const std::string source = "{\"headword\": \"a\", \"entries\": [{}]}\n";
  ASSERT_TRUE(DictSource_WriteBytes(scratch.File("v1.jsonl"), source));
  ASSERT_EQ(RunTool({"pack", scratch.File("v1.jsonl"), scratch.File("v1.kdd")}).exitCode, 0);
  const ToolRun dump = RunTool({"dump", scratch.File("v1.kdd")});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, source);

  // A headword stored without its terminating zero reads the same to the
  // loader; dump says so and succeeds.
  DictSource unterminated;
  // The false says that the headword has no terminating zero; the other records built by hand in
  // these tests pass true. The record otherwise equals the one in the source above, so the dump is
  // compared with that same text.
  unterminated.records.push_back({"a", false, {DictSourceEntry{}}});
  ASSERT_TRUE(DictSource_WriteFile(scratch.File("u.kdd"), unterminated));
  const ToolRun note = RunTool({"dump", scratch.File("u.kdd")});
  EXPECT_EQ(note.exitCode, 0) << note.err;
  EXPECT_EQ(note.out, source);
  EXPECT_THAT(note.err, HasSubstr("line 1: the headword is stored without a terminating zero"));
}

// The library's answer, in the test's own process, as the tool should print it.
std::vector<nlohmann::json> LibraryRecords(const std::string &hostWord, const std::string &word) {
  // The count goes in as the capacity of the array, 256, and comes back as the number of records
  // filled in, which then bounds the loop below. The dictionaries must already be loaded with
  // DictDB_InitSysDict.
  std::vector<StemSourceRecord> records(256);
  auto count = static_cast<std::uint32_t>(records.size());
  DictHandle handle{};
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(SQLDictDB_GetAllDEStemSourceEntries(hostWord.c_str(), &handle, 0, 0, records.data(),
                                                &count),
            KIVDICT_OK);
  // The library returns texts in the host code page, while the tool prints UTF-8. The converted
  // text is owned here and released with std::free, after its content has been copied into the
  // string.
  auto utf8 = [](const char *text) {
    std::unique_ptr<char, decltype(&std::free)> converted(DictText_ToUtf8(text), &std::free);
    return std::string(converted.get());
  };
  std::vector<nlohmann::json> out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const StemSourceRecord &r = records[i];
    // The keys must match the tool's JSON names. Their order does not matter, since JSON objects
    // compare by content. "word" holds the UTF-8 form given to the tool, not the host form used
    // for the query.
    out.push_back({{"word", word},           {"num0", r.num0},
                   {"headword", utf8(r.headword)}, {"text1", utf8(r.text1)},
                   {"text14", utf8(r.text14)},     {"num2", r.num2},
                   {"text3", utf8(r.text3)},       {"text4", utf8(r.text4)},
                   {"text5", utf8(r.text5)},       {"text6", utf8(r.text6)},
                   {"text7", utf8(r.text7)},       {"text8", utf8(r.text8)},
                   {"num9", r.num9},               {"num12", r.num12}});
  }
  return out;
}

// Reads one JSON value per line. For "{}\n{}\n" the newlines are at 2 and 5, start goes 0, 3, 6,
// and two values result. A blank line or other text that is no JSON makes parse throw, which fails
// the calling test.
std::vector<nlohmann::json> JsonLines(const std::string &text) {
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(ToolLookup, JsonIsWhatTheLibraryReturns) {
  // Each word is kept in two encodings: UTF-8 for the tool's command line, and the host code page
  // for the direct call into the library.
  struct Word {
    std::string utf8, host;
  };
  // The literal "Stra\xE1" "e" is split because e is a hexadecimal digit and would otherwise join
  // the escape. In "?evap?i?i" each of the three letters that the host code page lacks is a
  // question mark, as the tool is expected to search for it.
  const std::vector<Word> words = {
      {"Käse", "K\x84se"}, {"Kaffee", "Kaffee"}, {"Straße", "Stra\xE1" "e"},
      {"Bœuf", "B\xBBuf"}, {"Ćevapčići", "?evap?i?i"}, {"gehen", "gehen"},
      {"Euro", "Euro"},    {"nichts", "nichts"}};
  std::vector<std::string> args = {"lookup", "--json", kSamplePattern};
  for (const Word &w : words) args.push_back(w.utf8);
  const ToolRun run = RunTool(args);
  // "nichts" has no records: as with grep, finding nothing is exit status 1.
  ASSERT_EQ(run.exitCode, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("kivdict: no records for \"nichts\"\n"));

  // The library is now loaded in the test's own process, from the same pattern. This must come
  // before LibraryRecords, which queries the loaded set, and the clean-up must wait until the last
  // query is done.
  ASSERT_EQ(DictDB_InitSysDict(kSamplePattern.c_str()), KIVDICT_OK);
  std::vector<nlohmann::json> expected;
  for (const Word &w : words) {
    // Records are appended word by word in the order of the command line. The vectors are compared
    // in order, so the tool must keep both the order of the words and the library's order within a
    // word.
    for (nlohmann::json &record : LibraryRecords(w.host, w.utf8)) expected.push_back(record);
  }
  DictDB_CleanUpSysDict();
  EXPECT_EQ(JsonLines(run.out), expected);

  // A few facts of the sample set, so that an empty answer cannot pass.
  ASSERT_GE(expected.size(), 9u);
  EXPECT_EQ(expected[0]["text4"], "Käse'||'Käses'||'Käse");
  EXPECT_EQ(expected[0]["text8"], "Grundwortschatz");
  EXPECT_EQ(expected[1]["text8"], "Küche & Haushalt");
  EXPECT_EQ(expected[1]["text7"], "200 g Bergkäse kosten 3,49 €.");
  EXPECT_THAT(run.err, HasSubstr("the host code page lacks Ć (U+0106) č (U+010D) ć (U+0107) of "
                                 "\"Ćevapčići\"; searched with \"?\" in their place"))
      << run.err;
}

// One word with records and one without give exit status 1, although output was printed for the
// first. The last line of the test is the counterpart: two words that are both found give 0.
TEST(ToolLookup, TableShowsEveryFieldOfEveryRecord) {
  const ToolRun run = RunTool({"lookup", kSamplePattern, "Käse", "nichts"});
  ASSERT_EQ(run.exitCode, 1) << run.err;
  // In table form a word without records is reported on standard output, as "nichts: no records".
  // With --json the same finding goes to standard error, so that standard output stays parseable
  // line by line.
  EXPECT_EQ(run.err, "");
  // The empty text14 still gets its line, with no spaces after the name. An empty field is thus
  // shown and not left out.
  EXPECT_THAT(run.out, HasSubstr("Käse: 3 records\n\n  record 1 of 3\n    num0      1002\n"
                                 "    headword  Käse\n    text1     Käse\n    text14\n"
                                 "    num2      1\n"));
  EXPECT_THAT(run.out, HasSubstr("    text4     Käse'||'Käses'||'Käse\n"));
  EXPECT_THAT(run.out, HasSubstr("  record 3 of 3\n    num0      2002\n"));
  EXPECT_THAT(run.out, HasSubstr("\nnichts: no records\n"));
  EXPECT_EQ(RunTool({"lookup", kSamplePattern, "Käse", "Haus"}).exitCode, 0);
}

TEST(ToolInfo, ShowsResourceInformationAndFiles) {
  const ToolRun run = RunTool({"info", kSamplePattern});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The file count follows the sample directory, but the number, name and description below are
  // fixed texts. A sample source that is added or whose header changes can need new values there.
  const size_t files = SampleSources().size();
  EXPECT_THAT(run.out, HasSubstr("files        " + std::to_string(files) + " found, " +
                                 std::to_string(files) + " loaded\n"));
  EXPECT_THAT(run.out, HasSubstr("status       KIVDICT_OK (0): success\n"));
  EXPECT_THAT(run.out, HasSubstr("number       7\n"));
  EXPECT_THAT(run.out, HasSubstr("name         Grundwortschatz + Küche & Haushalt + Wirtschaft\n"));
  // The question mark after "Alltags" is expected output and no wildcard, since HasSubstr compares
  // literally.
  EXPECT_THAT(run.out, HasSubstr("description  Häufige Wörter des Alltags ? eine kleine Auswahl - "
                                 "Kochen, Backen und Bœuf - Geld, Handel und Preise in €\n"));

  const ToolRun json = RunTool({"info", "--json", kSamplePattern});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json object = nlohmann::json::parse(json.out);
  // files_loaded is compared as a JSON number, so a count printed as a string would fail.
  EXPECT_EQ(object["files_loaded"], files);
  EXPECT_EQ(object["number"], 7);
  EXPECT_EQ(object["status_name"], "KIVDICT_OK");
}

TEST(ToolVersion, NamesTheVersionAndTheKeysFingerprintNeverTheKey) {
  ScratchDir scratch;
  const ToolRun version = RunTool({"--version"});
  ASSERT_EQ(version.exitCode, 0) << version.err;
  // KIVDICT_PROJECT_VERSION is a string literal joined to the one before it at compile time. The
  // first line is compared whole, so extra words after the version fail as well.
  ASSERT_EQ(version.out.substr(0, version.out.find('\n')), "kivdict " KIVDICT_PROJECT_VERSION);
  // A file packed with this key begins with the fingerprint.
  const ToolRun pack = RunTool({"pack", SampleSources().front().string(), scratch.File("a.kdd")});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  const std::string fingerprint = DictSource_FileFingerprint(ReadFileText(scratch.File("a.kdd")));
  // The length is checked before the searches because an empty fingerprint would be found in any
  // text. The fingerprint then has to agree in three places: the packed file, the library and the
  // version output.
  ASSERT_EQ(fingerprint.size(), 8u);
  EXPECT_EQ(fingerprint, DictSource_KeyFingerprint());
  EXPECT_THAT(version.out, HasSubstr("\nkey fingerprint " + fingerprint));
  // The key itself, in any case, is nowhere.
  const std::string hex = DictFileKeyHex();
  // Turns the hex digits into raw bytes, two digits at a time: "0a41" becomes the bytes 10 and 65.
  // Both forms are then searched for, since printing the raw key would escape a search for its
  // digits.
  std::string key;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  EXPECT_THAT(version.out, Not(HasSubstr(key)));
  EXPECT_THAT(version.out, Not(HasSubstr(hex)));
}

TEST(ToolHelp, EverySubcommandHasHelpThatNamesOnlyItsOwnOptions) {
  // has lists texts that the help must contain, and lacks those that it must not. Both are plain
  // substring searches over the whole help, so even a passing mention of another subcommand's
  // option in a description fails.
  struct Help {
    const char *command;
    std::vector<std::string> has, lacks;
  };
  const Help helps[] = {
      {"", {"Exit status: 0", "lookup", "pack", "diff"}, {"--strict", "--force"}},
      {"lookup", {"Exit status: 0", "--json", "WORD has no records"}, {"--strict", "--quiet"}},
      {"info", {"Exit status: 0", "--json"}, {"--strict", "--quiet"}},
      {"check", {"Exit status: 0", "--strict", "--quiet"}, {"--force", "WORD"}},
      {"dump", {"Exit status: 0", "--strict", "--quiet", "--force"}, {"--json", "WORD"}},
      {"pack", {"Exit status: 0", "--strict", "--quiet", "--allow-empty"}, {"--json", "WORD"}},
      {"diff", {"Exit status (as diff's): 0", "--json", "--stat", "OLD", "NEW", "2 on trouble"},
       {"--strict", "--quiet", "WORD"}},
  };
  for (const Help &help : helps) {
    std::vector<std::string> args;
    // The empty command stands for the top-level help. It must add no argument, because an empty
    // string would reach the tool as a subcommand name.
    if (*help.command != '\0') args.push_back(help.command);
    args.push_back("--help");
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << help.command;
    EXPECT_THAT(run.out, HasSubstr("Usage: "));
    for (const std::string &part : help.has) EXPECT_THAT(run.out, HasSubstr(part));
    for (const std::string &part : help.lacks) EXPECT_THAT(run.out, Not(HasSubstr(part)));
  }
}

// Error paths. {dir} in an argument or message stands for the fixture's directory.
struct ErrorCase {
  // Becomes part of the test's name in INSTANTIATE_TEST_SUITE_P, so it must be unique in the table
  // and consist of letters and digits.
  const char *name;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> messages;  // parts of standard error
};

// GoogleTest finds this function through the namespace of ErrorCase and uses it to print the
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// The table is built for the registration of the tests, when no fixture and so no directory exists
// yet. That is why paths carry {dir}, which the test body replaces through Expand. A new case that
// needs a file must have it created in ToolError::SetUp.
std::vector<ErrorCase> ErrorCases() {
  // Exit code 2 stands for a command line that cannot be used as given, and 1 for a failure with
  // the files or words it names. ExpandedPatternInCheck expects 0: check accepts several patterns,
  // so what lookup and info refuse is just a note there.
  return {
      {"BadPatternWithoutMask", {"lookup", "{dir}/good/", "Haus"}, 2,
       {"kivdict: bad pattern \"{dir}/good/\": it ends with a path separator"}},
      {"BadPatternEmpty", {"info", ""}, 2, {"kivdict: bad pattern \"\": it is empty"}},
      {"BadPatternWildcardDirectory", {"lookup", "{dir}/g*d/*.kdd", "Haus"}, 2,
       {"wildcards may only stand in the file mask"}},
      {"NoMatch", {"lookup", "{dir}/none/*.kdd", "Haus"}, 1,
       {"kivdict: no file matches \"{dir}/none/*.kdd\": KIVDICT_E_NO_MATCH (4): no file matches "
        "the pattern"}},
      {"OnlyDirectories", {"info", "{dir}/dirs/*.kdd"}, 1,
       {"kivdict: only directories match \"{dir}/dirs/*.kdd\"; there is no dictionary file to "
        "load\n"}},
      {"FailingFileInLookup", {"lookup", "{dir}/mixed/*.kdd", "Haus"}, 1,
       {"kivdict: \"{dir}/mixed/b.kdd\" failed to load (KIVDICT_E_LOAD): its header is damaged, "
        "or it was encrypted with another key: its first block does not decrypt to a "
        "dictionary header",
        "kivdict: 1 of 3 files failed to load; the loader returned KIVDICT_E_LOAD (7)"}},
      {"FailingFileInInfo", {"info", "{dir}/mixed/*.kdd"}, 1, {"\"{dir}/mixed/b.kdd\" failed"}},
      // A pattern that the shell expanded: files where the pattern and the words belong.
      {"ExpandedPatternInLookup",
       {"lookup", "{dir}/mixed/a.kdd", "{dir}/mixed/b.kdd", "{dir}/mixed/c.kdd", "Haus"}, 2,
       {"kivdict: PATTERN \"{dir}/mixed/a.kdd\" has no wildcard, and \"{dir}/mixed/b.kdd\" is a "
        "file like it: did the shell expand the pattern? Quote it, so that the shell leaves the "
        "wildcards to kivdict: '{dir}/mixed/*.kdd'"}},
      {"ExpandedPatternInInfo", {"info", "{dir}/mixed/a.kdd", "{dir}/mixed/b.kdd"}, 2,
       {"kivdict: info takes one PATTERN, not 2 arguments: did the shell expand the pattern? "
        "Quote it, so that the shell leaves the wildcards to kivdict: '{dir}/mixed/*.kdd'"}},
      {"ExpandedPatternInCheck", {"check", "{dir}/mixed/a.kdd", "{dir}/mixed/c.kdd"}, 0,
       {"kivdict: note: PATTERN \"{dir}/mixed/a.kdd\" has no wildcard, and \"{dir}/mixed/c.kdd\" "
        "is a file like it", "each file is checked as a set of its own"}},
      {"InvalidUtf8Word", {"lookup", "{dir}/good/*.kdd", "K\xE4se"}, 1,
       {"kivdict: word \"K\\xE4se\" is not valid UTF-8 (bad sequence at byte 2); not looked up"}},
      {"InvalidJsonLine", {"pack", "{dir}/bad.jsonl", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/bad.jsonl:4:", ": invalid JSON: syntax error"}},
      {"WrongFieldType", {"pack", "{dir}/type.jsonl", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/type.jsonl:2: field \"text6\" of entry 2 must be a string or null, not "
        "a number"}},
      {"MissingSource", {"pack", "{dir}/missing.jsonl", "{dir}/out.kdd"}, 1,
       {"kivdict: cannot open \"{dir}/missing.jsonl\": No such file or directory"}},
      {"UnwritableOutput", {"pack", "{dir}/good.jsonl", "{dir}/none/out.kdd"}, 1,
       {"kivdict: cannot write \"{dir}/none/out.kdd\": No such file or directory"}},
      // dump loads FILE alone, as the library does, and says so as lookup does.
      {"DumpMissingFile", {"dump", "{dir}/missing.kdd"}, 1,
       {"kivdict: \"{dir}/missing.kdd\" failed to load (KIVDICT_E_LOAD): it cannot be opened: "
        "No such file or directory\n"}},
      {"DumpDirectory", {"dump", "{dir}/dirs"}, 1,
       {"failed to load (KIVDICT_E_LOAD): it is not a regular file but a directory\n"}},
      {"DumpPartialBlock", {"dump", "{dir}/odd.kdd"}, 1,
       {"its size (17 bytes) is not a whole number of 16-byte blocks"}},
      {"DumpEmptyFile", {"dump", "{dir}/empty.kdd"}, 1,
       {"kivdict: \"{dir}/empty.kdd\" failed to load (KIVDICT_E_LOAD): it is empty\n"}},
      {"DumpFailingFile", {"dump", "{dir}/mixed/b.kdd"}, 1,
       {"kivdict: \"{dir}/mixed/b.kdd\" failed to load (KIVDICT_E_LOAD): its header is damaged, "
        "or it was encrypted with another key"}},
      {"DumpDamagedFileStrictly", {"dump", "--strict", "{dir}/cut.kdd"}, 1,
       {"kivdict: \"{dir}/cut.kdd\" is damaged: loading stops at byte ",
        "kivdict: with --strict, dump writes nothing from a damaged file\n"}},
      {"DumpTextNotUtf8Strictly", {"dump", "--strict", "{dir}/latin1.kdd"}, 1,
       {"kivdict: \"{dir}/latin1.kdd\" is damaged: strict reading stops at byte 49, in record 1 "
        "(\"Kaese\"), entry 1: text1 is not valid UTF-8"}},
      {"UnknownFieldNamesTheValidOnes", {"pack", "{dir}/field.jsonl", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/field.jsonl:1: unknown field \"txt1\" in entry 1 (an entry has num0, "
        "text1, num2, text3, text4, text5, text6, text7, text8, num9, text10, num11, num12, "
        "num13, text14)"}},
      {"UnknownColumnNamesTheValidOnes", {"pack", "{dir}/column.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/column.csv:1: unknown column \"txt1\" in the header row (the columns "
        "are headword, num0, text1,"}},
      // Sources that are no UTF-8 text, named before any format reads them.
      {"NulByteWithItsLine", {"pack", "{dir}/nul.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/nul.csv:3:7: a NUL byte, which a source cannot hold: a source is text"}},
      {"Utf16Source", {"pack", "{dir}/utf16.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/utf16.csv:1: the source is UTF-16 text (little-endian, with a byte "
        "order mark), and kivdict reads UTF-8 only: save it as UTF-8 (\"CSV UTF-8\" in a "
        "spreadsheet), or convert it from UTF-16, e.g. iconv -f UTF-16 -t UTF-8 FILE > "
        "FILE-utf8.csv\n"}},
      {"Utf32Source", {"pack", "{dir}/utf32.jsonl", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/utf32.jsonl:1: the source is UTF-32 text (big-endian, without a byte "
        "order mark)", "iconv -f UTF-32BE -t UTF-8 FILE > FILE-utf8.jsonl\n"}},
      {"NotUtf8Source", {"pack", "{dir}/latin1.jsonl", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/latin1.jsonl:2:16: not UTF-8 text: byte 0xE4 in "
        "\"{\"headword\": \"K\\xE4se\"}\" is not part of a UTF-8 character; the file is in "
        "another encoding, and kivdict reads UTF-8 only: save it as UTF-8, or convert it from "
        "its encoding, e.g. iconv -f WINDOWS-1252 -t UTF-8 FILE > FILE-utf8.jsonl\n"}},
      {"BinarySource", {"pack", "{dir}/image.png", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/image.png:1:1: byte 0x89, which is not UTF-8: this looks like binary "
        "data, not a source (which is text); the arguments are pack SOURCE OUTPUT (are they "
        "swapped?)\n"}},
      {"CrLineEnds", {"pack", "{dir}/mac.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/mac.csv:3: column \"num0\" must be an integer"}},
      {"SemicolonSeparated", {"pack", "{dir}/semicolon.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/semicolon.csv:1: the row \"headword;num0;text1\" is one cell: the file "
        "looks \";\"-separated, but kivdict's CSV separates cells with \",\": save or export it "
        "with \",\" as the separator\n"}},
      {"TabSeparatedCsv", {"pack", "{dir}/tabs.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/tabs.csv:1: the row \"headword\\x09text1\" is one cell: the file looks "
        "tab-separated", "read it as TSV (--format tsv, or a .tsv name)"}},
      {"CommaSeparatedTsv", {"pack", "--format", "tsv", "{dir}/good.csv", "{dir}/out.kdd"}, 1,
       {"kivdict: {dir}/good.csv:1: the row \"headword,text1\" is one cell: the file looks "
        "\",\"-separated, but TSV separates cells with tabs: read it as CSV"}},
      // Endless input is refused once its first line outgrows any source.
      {"PackEndlessLine", {"pack", "/dev/zero", "{dir}/out.kdd"}, 1,
       {"kivdict: /dev/zero:1: the line is longer than 64 MiB, more than any record of a source "
        "needs, so pack reads no further"}},
      {"PackToStandardOutput", {"pack", "{dir}/good.jsonl", "-"}, 2,
       {"kivdict: pack writes a file: OUTPUT cannot be \"-\""}},
      {"NoSubcommand", {}, 2, {"kivdict: A subcommand is required\n"}},
      {"UnknownSubcommand", {"frobnicate", "x"}, 2,
       {"kivdict: unknown subcommand \"frobnicate\"; the subcommands are lookup, info, check, "
        "dump, pack and diff"}},
      {"LookupWithoutWord", {"lookup", "{dir}/good/*.kdd"}, 2, {"kivdict: WORD is required"}},
      {"PackWithoutOutput", {"pack", "{dir}/good.jsonl"}, 2, {"kivdict: OUTPUT is required"}},
      {"UnknownOption", {"pack", "--bogus", "{dir}/good.jsonl", "{dir}/out.kdd"}, 2,
       {"kivdict: The following argument was not expected: --bogus\n"
        "kivdict: run \"kivdict --help\""}},
      {"UnknownFormat", {"dump", "--format", "xml", "{dir}/good/a.kdd"}, 2,
       {"kivdict: --format: xml not in {jsonl,csv,tsv}"}},
      {"CheckBadPattern", {"check", "{dir}/good/*.kdd", "{dir}/g*d/*.kdd"}, 2,
       {"kivdict: bad pattern \"{dir}/g*d/*.kdd\": wildcards may only stand in the file mask"}},
  };
}

// Replaces one occurrence per pass until find returns npos; 5 is the length of "{dir}". With dir
// "/tmp/x", "{dir}/good.jsonl" becomes "/tmp/x/good.jsonl". The directory itself must not contain
// "{dir}", or the loop would not end.
std::string Expand(std::string text, const std::string &dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
    text.replace(at, 5, dir);
  }
  return text;
}

// GoogleTest makes a new fixture object for each case, so SetUp writes the full set of inputs each
// time and no case sees what another one wrote.
class ToolError : public ::testing::TestWithParam<ErrorCase> {
 protected:
  void SetUp() override {
    // This valid two-line source serves three purposes: it is the file good.jsonl, the start of
    // bad.jsonl, and the content of the dictionary files written below.
    const std::string good =
        "{\"version\": 2, \"number\": 1, \"name\": \"gut\"}\n"
        "{\"headword\": \"Haus\", \"entries\": [{\"num0\": 1, \"text1\": \"Haus\"}]}\n";
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("good.jsonl"), good));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("bad.jsonl"),
                                    good + "\n{\"headword\": \"Käse\", \"entries\": [}\n"));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("field.jsonl"),
                                      "{\"headword\": \"a\", \"entries\": [{\"txt1\": \"x\"}]}\n"));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("column.csv"), "headword,txt1\na,x\n"));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("good.csv"), "headword,text1\na,x\n"));
    // The NUL byte is added as a string of its own because a NUL inside the literal would end it
    // there. In the third line, b,2,"x takes six columns, which puts the NUL at 3:7.
    ASSERT_TRUE(DictSource_WriteBytes(
        dir_.File("nul.csv"),
        "headword,num0,text1\r\na,1,x\r\nb,2,\"x" + std::string(1, '\0') + "y\"\r\n"));
    // "headword,text1" and a row, as a spreadsheet's UTF-16 export.
    std::string utf16 = "\xFF\xFE";
    // Each ASCII character becomes two bytes, the low one first: h gives 68 00. This fits the
    // little-endian byte order mark in front, and works just for characters below 0x80.
    for (char c : std::string("headword,text1\r\na,x\r\n")) utf16 += std::string{c, '\0'};
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("utf16.csv"), utf16));
    std::string utf32;
    // Three zero bytes come before each character, which makes the text big-endian, and no byte
    // order mark is written. The encoding has to be recognised from the zero bytes.
    for (char c : std::string("{\"headword\": \"a\"}\n")) utf32 += std::string{'\0', '\0', '\0', c};
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("utf32.jsonl"), utf32));
    // In the second line the text up to the K takes 15 bytes, so the 0xE4 is at column 16, as the
    // message says.
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("latin1.jsonl"),
                                      "{\"headword\": \"a\"}\n{\"headword\": \"K\xE4se\"}\n"));
    // The start of a PNG image: its signature and first chunk.
    ASSERT_TRUE(DictSource_WriteBytes(
        dir_.File("image.png"),
        std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1F\xF3\xFF"
                    "\x61",
                    33)));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("mac.csv"), "headword,num0\ra,1\rb,x\r"));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("semicolon.csv"), "headword;num0;text1\na;1;x\n"));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("tabs.csv"), "headword\ttext1\na\tx\n"));
    // The first entry of the second record is valid on purpose, so that the message has to count
    // entries and name entry 2.
    ASSERT_TRUE(DictSource_WriteBytes(
        dir_.File("type.jsonl"),
        "{\"headword\": \"a\"}\n{\"headword\": \"b\", \"entries\": [{}, {\"text6\": 12}]}\n"));
    fs::create_directories(dir_.File("good"));
    fs::create_directories(dir_.File("mixed"));
    // A directory whose name fits the mask *.kdd. The pattern thus matches something, which keeps
    // this case apart from the one where nothing matches.
    fs::create_directories(dir_.File("dirs/x.kdd"));
    const tool::SourceReadResult read = tool::SourceJson_Read(good);
    ASSERT_TRUE(read.ok);
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("good/a.kdd"), read.source));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("mixed/a.kdd"), read.source));
    // 48 bytes are three whole 16-byte blocks, so the file passes the size check and fails at its
    // header. It sits between two good files by name.
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("mixed/b.kdd"), std::string(48, '\x33')));
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("mixed/c.kdd"), read.source));
    // 17 bytes are one more than a whole block, which is what the size check must catch.
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("odd.kdd"), std::string(17, '\0')));
    ASSERT_TRUE(DictSource_WriteBytes(dir_.File("empty.kdd"), ""));
    DictSource latin1;
    DictSourceEntry entry;
    entry.text1 = "K\xE4se";
    // The text is stored as it stands, with its 0xE4 byte. The file has to be built this way
    // because pack refuses a source that is not UTF-8.
    latin1.records.push_back({"Kaese", true, {entry}});
    ASSERT_TRUE(DictSource_WriteFile(dir_.File("latin1.kdd"), latin1));
    // A record that claims more entries than follow it.
    std::string plaintext = DictSource_Serialize(read.source);
    // The cut is made in the serialised text, since DictSource_WriteFile takes a whole source and
    // could not write an incomplete record. The text must be at least 16 bytes long, or the
    // subtraction would wrap.
    plaintext.resize(plaintext.size() - 16);
    ASSERT_TRUE(DictSource_WritePlaintext(dir_.File("cut.kdd"), plaintext));
  }

  ScratchDir dir_;
};

// Each message may stand anywhere in standard error and in any order, so further lines do not fail
// a case. Arguments and messages go through the same Expand, which makes the paths in both agree.
TEST_P(ToolError, HasItsMessageAndExitCode) {
  const ErrorCase &c = GetParam();
  std::vector<std::string> args;
  for (const std::string &arg : c.args) args.push_back(Expand(arg, dir_.path()));
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  for (const std::string &message : c.messages) {
    EXPECT_THAT(run.err, HasSubstr(Expand(message, dir_.path())));
  }
  // Holds for each case, but matters for those that pack: a refused source or command line must
  // not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir_.File("out.kdd")));
}

// The generator receives GoogleTest's own info object, whose param member is the ErrorCase; hence
// param.param.name. Tests are then called by the case's name and not by its index.
INSTANTIATE_TEST_SUITE_P(Table, ToolError, ::testing::ValuesIn(ErrorCases()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(ToolErrorOutput, LookupWithAFailingFileStillPrintsWhatLoaded) {
  ScratchDir dir;
  DictSource source;
  DictSourceEntry entry;
  entry.num0 = 5;
  source.records.push_back({"Haus", true, {entry}});
  ASSERT_TRUE(DictSource_WriteFile(dir.File("a.kdd"), source));
  // 16 bytes are one whole block, so the size is in order and the content is what fails. By name
  // the file falls between the two good ones.
  ASSERT_TRUE(DictSource_WriteBytes(dir.File("b.kdd"), std::string(16, 'x')));
  ASSERT_TRUE(DictSource_WriteFile(dir.File("c.kdd"), source));
  const ToolRun run = RunTool({"lookup", "--json", dir.path() + "/*.kdd", "Haus"});
  EXPECT_EQ(run.exitCode, 1);
  // One record for "Haus" comes from a.kdd and one from c.kdd. Two lines therefore show that
  // loading went on after the failure of b.kdd, while the exit code of 1 still reports it.
  EXPECT_EQ(JsonLines(run.out).size(), 2u) << run.out;
}

}  // namespace
}  // namespace kivdict::test
