// The longest common subsequence of two record lists, after their common
// beginning and end are set aside, by the textbook table of lengths; then
// the records outside it matched as equal (moved) or alike (changed).
#include "tools/record_alignment.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>

namespace kivdict::tool {
namespace {

// The most pairs of records that are weighed against each other: the table
// of lengths is 4 bytes a pair.
constexpr std::size_t kMaxPairs = std::size_t{1} << 22;

// Pairs (i, j) of a longest common subsequence of before[b0, b1) and
// after[a0, a1), in increasing order.
std::vector<std::pair<std::size_t, std::size_t>> Common(
    const std::vector<std::string_view> &before, const std::vector<std::string_view> &after,
    std::size_t b0, std::size_t b1, std::size_t a0, std::size_t a1) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  const std::size_t n = b1 - b0, m = a1 - a0;
  if (n == 0 || m == 0 || n > kMaxPairs / m) return pairs;
  // length[i][j]: of the common subsequence of before[b0 + i, b1) and after[a0 + j, a1).
  std::vector<std::uint32_t> length((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      length[at(i, j)] = before[b0 + i] == after[a0 + j]
                             ? length[at(i + 1, j + 1)] + 1
                             : std::max(length[at(i + 1, j)], length[at(i, j + 1)]);
    }
  }
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (before[b0 + i] == after[a0 + j]) {
      pairs.emplace_back(b0 + i, a0 + j);
      ++i;
      ++j;
    } else if (length[at(i + 1, j)] >= length[at(i, j + 1)]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

}  // namespace

std::vector<RecordStep> Records_Align(const std::vector<std::string_view> &before,
                                      const std::vector<std::string_view> &after,
                                      const RecordLikeness &likeness) {
  const std::size_t n = before.size(), m = after.size();
  std::size_t head = 0;
  while (head < n && head < m && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) {
    ++tail;
  }
  std::vector<std::size_t> newOf(n, kNoRecord), oldOf(m, kNoRecord);
  std::vector<RecordChange> changeOf(m, RecordChange::kAdded);  // of each new record
  const auto match = [&](std::size_t i, std::size_t j, RecordChange change) {
    newOf[i] = j;
    oldOf[j] = i;
    changeOf[j] = change;
  };
  // The records that stay: the common beginning, end and middle.
  for (std::size_t k = 0; k < head; ++k) match(k, k, RecordChange::kSame);
  for (std::size_t k = 0; k < tail; ++k) match(n - 1 - k, m - 1 - k, RecordChange::kSame);
  for (const auto &[i, j] : Common(before, after, head, n - tail, head, m - tail)) {
    match(i, j, RecordChange::kSame);
  }
  // Moved: an old record outside that run, equal to a new one outside it,
  // first to first.
  std::map<std::string_view, std::vector<std::size_t>> unplaced;
  for (std::size_t j = m; j-- > 0;) {
    if (oldOf[j] == kNoRecord) unplaced[after[j]].push_back(j);
  }
  std::vector<std::size_t> olds;  // not matched yet
  for (std::size_t i = 0; i < n; ++i) {
    if (newOf[i] != kNoRecord) continue;
    const auto found = unplaced.find(before[i]);
    if (found == unplaced.end() || found->second.empty()) {
      olds.push_back(i);
      continue;
    }
    match(i, found->second.back(), RecordChange::kMoved);
    found->second.pop_back();
  }
  // Changed: each old record, in order, with the most alike new record left
  // (the first of equals).
  std::vector<std::size_t> news;
  for (std::size_t j = 0; j < m; ++j) {
    if (oldOf[j] == kNoRecord) news.push_back(j);
  }
  if (!olds.empty() && !news.empty() && olds.size() <= kMaxPairs / news.size()) {
    for (const std::size_t i : olds) {
      std::size_t best = kNoRecord, bestScore = 0;
      for (const std::size_t j : news) {
        if (oldOf[j] != kNoRecord) continue;
        const std::size_t score = likeness.score(before[i], after[j]);
        if (score >= likeness.least && (best == kNoRecord || score > bestScore)) {
          best = j;
          bestScore = score;
        }
      }
      if (best != kNoRecord) match(i, best, RecordChange::kChanged);
    }
  }

  // In the order of the new list; a removed record right behind the new
  // place of the last old record before it that has one.
  std::vector<std::tuple<std::size_t, int, std::size_t>> order;  // (place, 0 removed / 1, index)
  std::size_t place = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (newOf[i] == kNoRecord) {
      order.emplace_back(place, 0, i);
    } else {
      place = newOf[i] + 1;
    }
  }
  for (std::size_t j = 0; j < m; ++j) order.emplace_back(j, 1, j);
  std::sort(order.begin(), order.end());
  std::vector<RecordStep> steps;
  steps.reserve(order.size());
  for (const auto &[at, isNew, index] : order) {
    if (isNew == 0) {
      steps.push_back({RecordChange::kRemoved, index, kNoRecord});
    } else {
      steps.push_back({changeOf[index], oldOf[index], index});
    }
  }
  return steps;
}

}  // namespace kivdict::tool
