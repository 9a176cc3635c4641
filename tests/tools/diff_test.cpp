// diff as a user runs it, on small sets that differ in one way each: a
// record added, removed, reordered between files, a field changed, a
// headword moved to another file or added and removed, the resource
// information changed; identical sets written from different sources; and
// sets with a file that is damaged or fails, which are trouble (exit 2) but
// still compared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "source/dict_source.h"
#include "support/test_paths.h"
#include "tool_runner.h"
#include "tools/source_json.h"

namespace kivdict::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// A set: file name -> content.
using Set = std::map<std::string, DictSource>;

DictSourceEntry Entry(std::uint32_t num0, const std::string &text1,
                      const std::optional<std::string> &text6 = std::nullopt) {
  DictSourceEntry entry;
  entry.num0 = num0;
  entry.text1 = text1;
  entry.text6 = text6;
  return entry;
}

DictSource File(std::uint32_t number, const std::string &name, const std::string &description,
                std::vector<DictSourceRecord> records) {
  DictSource source;
  source.header.version = 2;
  source.header.number = number;
  source.header.name = name;
  source.header.description = description;
  source.records = std::move(records);
  return source;
}

// "Käse" is in both files: its entry from a.kdd first, then b.kdd's.
Set BaseSet() {
  return {
      {"a.kdd", File(7, "Grund", "Alltag",
                     {{"Haus", true, {Entry(1, "Haus", "ein Geb\xC3\xA4ude")}},
                      {"K\xC3\xA4se", true, {Entry(2, "K\xC3\xA4se", "aus Milch")}},
                      {"Boot", true, {Entry(3, "Boot \xE2\x80\x93 Kahn")}}})},
      {"b.kdd", File(3, "K\xC3\xBC" "che", "Kochen",
                     {{"K\xC3\xA4se", true, {Entry(4, "Bergk\xC3\xA4se")}},
                      {"Brot", true, {Entry(5, "Brot")}}})},
  };
}

DictSourceRecord &RecordOf(Set &set, const std::string &file, const std::string &headword) {
  for (DictSourceRecord &record : set.at(file).records) {
    if (record.headword == headword) return record;
  }
  throw std::runtime_error("no record " + headword);
}

Json LastJsonLine(const std::string &out) {
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (!line.empty()) last = line;
  }
  return Json::parse(last);
}

std::vector<Json> JsonLines(const std::string &out) {
  std::vector<Json> objects;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) objects.push_back(Json::parse(line));
  return objects;
}

class ToolDiff : public ::testing::Test {
 protected:
  // Writes set into a new directory and returns its pattern.
  std::string Write(const Set &set) {
    const std::string dir = dir_.File("set" + std::to_string(sets_++));
    std::filesystem::create_directory(dir);
    for (const auto &[name, source] : set) {
      EXPECT_TRUE(DictSource_WriteFile(dir + "/" + name, source)) << name;
    }
    return dir + "/*.kdd";
  }

  ScratchDir dir_;
  int sets_ = 0;
};

TEST_F(ToolDiff, FindsEachWayInWhichTwoSetsDiffer) {
  struct Case {
    const char *name;
    std::function<void(Set &)> change;
    int exitCode;
    std::vector<std::string> shown;  // parts of the text output
    Json counts;                     // fields of the --json summary
  };
  const Case cases[] = {
      {"a record added",
       [](Set &s) { RecordOf(s, "b.kdd", "K\xC3\xA4se").entries.push_back(Entry(6, "Schafsk\xC3\xA4se")); },
       1,
       {"~ K\xC3\xA4se: 2 records, now 3\n    record 3: added\n      num0      6\n"},
       {{"headwords_changed", 1}, {"records_added", 1}, {"records_removed", 0}}},
      {"a record removed",
       [](Set &s) { RecordOf(s, "b.kdd", "K\xC3\xA4se").entries.clear(); },
       1,
       {"~ K\xC3\xA4se: 2 records, now 1\n    old record 2: removed\n      num0      4\n"},
       {{"headwords_changed", 1}, {"records_removed", 1}, {"records_added", 0}}},
      {"records reordered between files",
       // b.kdd's content loads first now: its entry of "Käse" comes first,
       // and its name and description are joined first.
       [](Set &s) { std::swap(s.at("a.kdd"), s.at("b.kdd")); },
       1,
       {"~ K\xC3\xA4se: 2 records\n    record 2 (was 1): moved\n",
        "resource name\n  - \"Grund + K\xC3\xBC" "che\"\n  + \"K\xC3\xBC" "che + Grund\"\n"},
       {{"headwords_changed", 1},
        {"records_moved", 1},
        {"records_changed", 0},
        {"resource_changed", {"name", "description"}}}},
      {"a field changed",
       [](Set &s) { RecordOf(s, "a.kdd", "Haus").entries[0].text6 = "ein gro\xC3\x9F" "es Geb\xC3\xA4ude"; },
       1,
       {"~ Haus: 1 record\n    record 1: changed\n"
        "      text6     - \"ein Geb\xC3\xA4ude\"\n"
        "                + \"ein gro\xC3\x9F" "es Geb\xC3\xA4ude\"\n"},
       {{"headwords_changed", 1}, {"records_changed", 1}, {"headwords_added", 0}}},
      {"a record replaced by one that is not alike",
       // Alike records share half of what they fill: these share nothing.
       [](Set &s) { RecordOf(s, "b.kdd", "K\xC3\xA4se").entries[0] = Entry(9, "Hartk\xC3\xA4se"); },
       1,
       {"    old record 2: removed\n      num0      4\n", "    record 2: added\n      num0      9\n"},
       {{"headwords_changed", 1}, {"records_changed", 0}, {"records_added", 1},
        {"records_removed", 1}}},
      {"a headword moved to another file",
       // A host sees the same: "Brot" is in one file either way.
       [](Set &s) {
         s.at("a.kdd").records.push_back(RecordOf(s, "b.kdd", "Brot"));
         s.at("b.kdd").records.pop_back();
       },
       0,
       {},
       {{"equal", true}, {"headwords_old", 4}, {"headwords_new", 4}}},
      {"a headword added and one removed",
       [](Set &s) {
         s.at("a.kdd").records.pop_back();  // "Boot"
         s.at("b.kdd").records.push_back({"Zug", true, {Entry(8, "Zug")}});
       },
       1,
       {"- Boot: 1 record\n    record 1\n      num0      3\n", "+ Zug: 1 record\n"},
       {{"headwords_added", 1}, {"headwords_removed", 1}, {"records_added", 1},
        {"records_removed", 1}}},
      {"the resource information changed",
       [](Set &s) {
         s.at("a.kdd").header.number = 9;
         s.at("b.kdd").header.description = "Backen";
       },
       1,
       {"resource number\n  - 7\n  + 9\n",
        "resource description\n  - \"Alltag - Kochen\"\n  + \"Alltag - Backen\"\n"},
       {{"resource_changed", {"number", "description"}}, {"headwords_changed", 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Set changed = BaseSet();
    c.change(changed);
    const std::string before = Write(BaseSet());
    const std::string after = Write(changed);

    const ToolRun text = RunTool({"diff", before, after});
    EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
    EXPECT_EQ(text.err, "");
    for (const std::string &part : c.shown) EXPECT_THAT(text.out, HasSubstr(part));
    if (c.exitCode == 0) {
      EXPECT_EQ(text.out, "");
    }

    const ToolRun json = RunTool({"diff", "--json", before, after});
    EXPECT_EQ(json.exitCode, c.exitCode) << json.err;
    const Json summary = LastJsonLine(json.out);
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["equal"], c.exitCode == 0);
    for (const auto &[key, value] : c.counts.items()) EXPECT_EQ(summary[key], value) << key;

    const ToolRun stat = RunTool({"diff", "--stat", before, after});
    EXPECT_EQ(stat.exitCode, c.exitCode);
    EXPECT_THAT(stat.out, HasSubstr("headwords  "));

    // The other way round, what was added is removed.
    const ToolRun back = RunTool({"diff", "--json", after, before});
    const Json reverse = LastJsonLine(back.out);
    EXPECT_EQ(reverse["headwords_added"], summary["headwords_removed"]);
    EXPECT_EQ(reverse["records_added"], summary["records_removed"]);
    EXPECT_EQ(reverse["records_changed"], summary["records_changed"]);
  }
}

TEST_F(ToolDiff, SetsWrittenFromDifferentSourcesThatLoadAlikeAreEqual) {
  // The same records through pack, in another order within the files, one
  // file split in two at a headword that does not repeat, and a text that
  // differs in UTF-8 but not in the host code page ("–" is stored as "?").
  Set other = BaseSet();
  std::reverse(other.at("a.kdd").records.begin(), other.at("a.kdd").records.end());
  RecordOf(other, "a.kdd", "Boot").entries[0].text1 = "Boot ? Kahn";
  DictSource brot = File(0, "", "", {RecordOf(other, "b.kdd", "Brot")});
  brot.header.version = 1;  // adds nothing to the resource information
  other.at("b.kdd").records.pop_back();
  other["c.kdd"] = brot;
  const std::string before = Write(BaseSet());
  const std::string dir = dir_.File("packed");
  std::filesystem::create_directory(dir);
  for (const auto &[name, source] : other) {
    const std::string jsonl = dir_.File(name + ".jsonl");
    ASSERT_TRUE(DictSource_WriteBytes(jsonl, tool::SourceJson_Write(source).text));
    const ToolRun pack = RunTool({"pack", "--quiet", jsonl, dir + "/" + name});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
  }
  const ToolRun run = RunTool({"diff", before, dir + "/*.kdd"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const ToolRun stat = RunTool({"diff", "--stat", before, dir + "/*.kdd"});
  EXPECT_EQ(stat.out,
            "headwords  0 added, 0 removed, 0 changed, 4 the same (4 old, 4 new)\n"
            "records    0 added, 0 removed, 0 changed, 0 moved\n"
            "resource   the same\n");
  // A set against itself.
  EXPECT_EQ(RunTool({"diff", before, before}).exitCode, 0);
}

TEST_F(ToolDiff, JsonLinesGiveEachSideEachDifferenceAndTheCounts) {
  Set changed = BaseSet();
  RecordOf(changed, "a.kdd", "Haus").entries[0].text6 = "neu";
  changed.at("b.kdd").header.number = 8;
  const ToolRun run = RunTool({"diff", "--json", Write(BaseSet()), Write(changed)});
  ASSERT_EQ(run.exitCode, 1) << run.err;
  const std::vector<Json> lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0]["type"], "side");
  EXPECT_EQ(lines[0]["side"], "old");
  EXPECT_EQ(lines[0]["files_found"], 2);
  EXPECT_EQ(lines[0]["files"][0]["state"], "whole");
  EXPECT_EQ(lines[1]["side"], "new");
  EXPECT_EQ(lines[2], Json::parse(R"({"type":"resource","field":"number","old":7,"new":8})"));
  EXPECT_EQ(lines[3]["type"], "headword");
  EXPECT_EQ(lines[3]["headword"], "Haus");
  EXPECT_EQ(lines[3]["change"], "changed");
  EXPECT_EQ(lines[3]["records"],
            Json::parse(R"([{"change":"changed","old":1,"new":1,
                             "fields":[{"field":"text6","old":"ein Geb\u00e4ude","new":"neu"}]}])"));
  EXPECT_EQ(lines[4]["type"], "summary");

  // --stat --json: the sides and the counts only.
  const ToolRun stat = RunTool({"diff", "--stat", "--json", Write(BaseSet()), Write(changed)});
  const std::vector<Json> counts = JsonLines(stat.out);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[2]["records_changed"], 1);
  EXPECT_EQ(counts[2]["resource_changed"], Json::array({"number"}));
}

TEST_F(ToolDiff, ADamagedOrFailedFileIsTroubleButWhatLoadsIsStillCompared) {
  const std::string before = Write(BaseSet());
  // NEW: b.kdd cut inside its records, so that "Brot" is lost; c.kdd is no
  // dictionary file at all.
  const std::string after = Write(BaseSet());
  const std::string dir = after.substr(0, after.size() - 6);
  const std::string b = ReadFileText(dir + "/b.kdd");
  ASSERT_TRUE(DictSource_WriteBytes(dir + "/b.kdd", b.substr(0, b.size() - 32)));
  ASSERT_TRUE(DictSource_WriteBytes(dir + "/c.kdd", std::string(64, 'x')));

  const ToolRun run = RunTool({"diff", before, after});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("kivdict: \"" + dir + "/b.kdd\" is damaged: "));
  EXPECT_THAT(run.err, HasSubstr("kivdict: \"" + dir + "/c.kdd\" failed to load"));
  EXPECT_THAT(run.out, HasSubstr("- Brot: 1 record\n"));

  // The other way round the same; --json names the files too.
  const ToolRun json = RunTool({"diff", "--json", after, before});
  EXPECT_EQ(json.exitCode, 2);
  const std::vector<Json> lines = JsonLines(json.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["files_damaged"], 1);
  EXPECT_EQ(lines[0]["files_failed"], 1);
  EXPECT_EQ(lines.back()["headwords_added"], 1);
}

TEST_F(ToolDiff, AHeadwordThatTheCodePageMakesEmptyIsComparedToo) {
  // Stored bytes that are not UTF-8 and become the empty text: the library
  // keeps the record under the empty headword, and a host finds it there.
  Set changed = BaseSet();
  changed.at("b.kdd").records.push_back({"\xC0\x80", true, {Entry(9, "leer")}});
  const ToolRun run = RunTool({"diff", Write(BaseSet()), Write(changed)});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr("+ \"\": 1 record\n    record 1\n      num0      9\n"));
}

TEST_F(ToolDiff, WhatCannotBeComparedIsTrouble) {
  const std::string good = Write(BaseSet());
  const std::string dir = good.substr(0, good.size() - 6);
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"bad pattern", {"diff", good, dir + "/"}, "kivdict: bad pattern"},
      {"no match", {"diff", dir + "/*.none", good}, "kivdict: no file matches"},
      {"pattern expanded by the shell",
       {"diff", dir + "/a.kdd", dir + "/b.kdd", good},
       "did the shell expand them? Quote each, so that the shell leaves the wildcards to "
       "kivdict: '" + dir + "/*.kdd'"},
      {"NEW missing", {"diff", good}, "NEW is required"},
  };
  for (const Case &c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
  }
  // Two single files are two sets of one file each.
  EXPECT_EQ(RunTool({"diff", dir + "/a.kdd", dir + "/b.kdd"}).exitCode, 1);
}

}  // namespace
}  // namespace kivdict::test
