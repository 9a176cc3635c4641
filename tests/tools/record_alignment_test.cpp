// The alignment of two record lists, case by case. A record here is a letter
// (which record it is) and a digit (its version): records with the same
// letter are alike, equal when the digit is the same too. A step is written
// "=o>n" (the same), "m o>n" (moved), "~o>n" (changed), "+n" (added) or
// "-o" (removed), positions counted from 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/record_alignment.h"

namespace kivdict::tool {
namespace {

std::vector<std::string_view> Records(const std::string &list) {
  std::vector<std::string_view> records;
  for (std::size_t at = 0; at + 1 < list.size(); at += 3) {
    records.push_back(std::string_view(list).substr(at, 2));
  }
  return records;
}

std::string Steps(const std::string &before, const std::string &after) {
  const RecordLikeness likeness{
      [](std::string_view a, std::string_view b) -> std::size_t { return a[0] == b[0] ? 1 : 0; },
      1};
  std::string text;
  for (const RecordStep &step : Records_Align(Records(before), Records(after), likeness)) {
    if (!text.empty()) text += ' ';
    const std::string from = std::to_string(step.oldIndex + 1);
    const std::string to = std::to_string(step.newIndex + 1);
    switch (step.change) {
      case RecordChange::kSame: text += "=" + from + ">" + to; break;
      case RecordChange::kMoved: text += "m" + from + ">" + to; break;
      case RecordChange::kChanged: text += "~" + from + ">" + to; break;
      case RecordChange::kAdded: text += "+" + to; break;
      case RecordChange::kRemoved: text += "-" + from; break;
    }
  }
  return text;
}

TEST(RecordAlignment, TellsKeptMovedChangedAddedAndRemovedRecordsApart) {
  struct Case {
    const char *name, *before, *after, *steps;
  };
  const Case cases[] = {
      {"the same", "a1 b1", "a1 b1", "=1>1 =2>2"},
      {"both empty", "", "", ""},
      {"all new", "", "a1 b1", "+1 +2"},
      {"all gone", "a1 b1", "", "-1 -2"},
      {"added in front", "a1 b1", "x1 a1 b1", "+1 =1>2 =2>3"},
      {"added behind", "a1 b1", "a1 b1 x1", "=1>1 =2>2 +3"},
      {"removed between", "a1 b1 c1", "a1 c1", "=1>1 -2 =3>2"},
      {"removed first", "a1 b1", "b1", "-1 =2>1"},
      {"a field changed", "a1 b1 c1", "a1 b2 c1", "=1>1 ~2>2 =3>3"},
      {"swapped", "a1 b1", "b1 a1", "=2>1 m1>2"},
      {"the last to the front", "a1 b1 c1", "c1 a1 b1", "m3>1 =1>2 =2>3"},
      // Moved and changed: paired by likeness, not by position.
      {"moved and changed", "a1 b1 c1", "b1 c1 a2", "=2>1 =3>2 ~1>3"},
      {"changed and one added before it", "a1 b1", "x1 a1 b2", "+1 =1>2 ~2>3"},
      // Nothing alike: removed, then added in its place.
      {"replaced", "a1", "x1", "-1 +1"},
      {"a repeat removed", "a1 a1 b1", "a1 b1", "=1>1 -2 =3>2"},
      {"two alike, each to its own", "a1 a2", "a3 a4", "~1>1 ~2>2"},
  };
  for (const Case &c : cases) EXPECT_EQ(Steps(c.before, c.after), c.steps) << c.name;
}

TEST(RecordAlignment, VeryLongListsStayPositionalBeyondTheirCommonEnds) {
  // 3000 by 3000 is past the pairs the table weighs: the middle part is not
  // searched for a common run, so its records are removed and added, but the
  // common beginning and end still stand.
  std::string before = "s1 ", after = "s1 ";
  for (int k = 0; k < 3000; ++k) {
    before += "b1 ";
    after += "c1 ";
  }
  before += "e1";
  after += "e1";
  const std::vector<RecordStep> steps = Records_Align(
      Records(before), Records(after),
      {[](std::string_view, std::string_view) -> std::size_t { return 0; }, 1});
  ASSERT_EQ(steps.size(), 6002u);
  EXPECT_EQ(steps.front().change, RecordChange::kSame);
  EXPECT_EQ(steps.back().change, RecordChange::kSame);
  EXPECT_EQ(steps.back().oldIndex, 3001u);
}

}  // namespace
}  // namespace kivdict::tool
