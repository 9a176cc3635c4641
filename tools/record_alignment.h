// How the record list of a headword changed, as diff tells lines apart:
// the longest run of records that stay equal in every field, in order, is
// kept; a record that left that run and stands equal elsewhere moved; of the
// rest, an old and a new record that are alike (as the caller weighs it) are
// one record that changed, each old record taking the most alike new one;
// what is left was removed or added.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace kivdict::tool {

enum class RecordChange { kSame, kMoved, kChanged, kAdded, kRemoved };

inline constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);

struct RecordStep {
  RecordChange change = RecordChange::kSame;
  std::size_t oldIndex = kNoRecord;  // kNoRecord for an added record
  std::size_t newIndex = kNoRecord;  // kNoRecord for a removed record
};

// How alike two records are: a number that is higher the more alike they
// are, and the least that makes them one record changed.
struct RecordLikeness {
  std::function<std::size_t(std::string_view, std::string_view)> score;
  std::size_t least = 1;
};

// One step per record of either list, in the order of the new list; a
// removed record stands right behind the new place of the last old record
// before it that has one (first when none has). Records are equal when their bytes
// are. Very long lists (over 4 million pairs of records to weigh) are not
// searched for their longest common run beyond their common beginning and
// end, nor for alike records.
std::vector<RecordStep> Records_Align(const std::vector<std::string_view> &before,
                                      const std::vector<std::string_view> &after,
                                      const RecordLikeness &likeness);

}  // namespace kivdict::tool
