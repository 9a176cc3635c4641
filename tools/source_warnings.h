// What the library will change of a dictionary source when it loads and
// looks it up: characters its host code page lacks (stored as "?"), texts
// and headwords longer than their StemSourceRecord field (cut), texts whose
// escaped form no longer fits their field (returned unescaped), numbers that
// a 16-bit record field cannot hold (only the low 16 bits reach it),
// different headwords that become the same text in the code page (merged),
// and the same headword in several records (merged, in order). pack shows
// these with the source's lines, check with the records of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/dict_source.h"
#include "tools/strict_reading.h"

namespace kivdict::tool {

enum class WarningKind {
  kLostCharacters,    // characters the code page lacks
  kTextTooLong,       // longer than its record field keeps
  kEscapeTooLong,     // fits, but not once its '|' quotes are escaped
  kNumberTooLarge,    // above 65535 in a 16-bit record field
  kHeadwordTooLong,   // longer than the record's headword field keeps
  kHeadwordCollision, // another headword becomes the same text
  kRepeatedHeadword,  // the same headword in an earlier record
};

const char *WarningKind_Name(WarningKind kind);  // "lost-characters", ...

inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

struct SourceWarning {
  WarningKind kind;
  std::size_t record = kNoIndex;  // index in the source's records, kNoIndex for the header
  std::size_t entry = kNoIndex;   // index in the record's entries, kNoIndex when none
  std::string field;              // "text6", "num9", "headword", "name", ...
  std::string message;            // what happens, without the place
};

// Headwords of one or more sources as the library indexes them: the same
// host code page text is one headword. It keeps each headword's texts once,
// and the place where it was first seen as a number that the label of its
// source turns into words only when a message needs them.
class HeadwordTracker {
 public:
  // Names place number n of a source in messages ("line 3", "record 2 of
  // \"a.kdd\"").
  using Label = std::function<std::string(std::size_t n)>;

  HeadwordTracker();
  ~HeadwordTracker();
  HeadwordTracker(const HeadwordTracker &) = delete;
  HeadwordTracker &operator=(const HeadwordTracker &) = delete;

  // Starts a new source: the same headword in two sources is how a set is
  // meant to merge, and is not a warning; within one source it is. Its
  // places are named by label.
  void NextSource(Label label = {});
  // Gives a warning (kHeadwordCollision or kRepeatedHeadword) or nothing;
  // place is a number that the source's label names.
  bool Add(std::string_view utf8, std::string_view host, std::size_t place,
           SourceWarning *warning);

 private:
  struct Table;
  std::string PlaceText(std::uint32_t source, std::uint64_t place) const;
  std::unique_ptr<Table> table_;
  std::vector<Label> labels_;  // per source; empty: the place's number
};

struct SourceAnalysis {
  std::vector<SourceWarning> warnings;
  // Every character the code page lacks, with the number of texts it is in.
  std::map<char32_t, std::size_t> lostCharacters;
};

// Analyses source as a new source of headwords (HeadwordTracker::NextSource);
// label(record) names a record for messages that point at another one.
SourceAnalysis Source_Analyse(const DictSource &source, HeadwordTracker &headwords,
                              const std::function<std::string(std::size_t)> &label);
// The same piece by piece, for a source read record by record: the header's
// warnings, then those of record r, whose place (a line, say) its source's
// label names (HeadwordTracker::NextSource), each added to result.
void Source_AnalyseHeader(const DictSourceHeader &header, SourceAnalysis &result);
void Source_AnalyseRecord(const DictSourceRecord &record, std::size_t r,
                          HeadwordTracker &headwords, std::size_t place, SourceAnalysis &result);
// The same for a record as stored, whose place its source's label names
// (HeadwordTracker::NextSource).
void Source_AnalyseStored(const StoredRecord &record, std::size_t r, HeadwordTracker &headwords,
                          std::size_t place, SourceAnalysis &result);

// One line about lostCharacters: "– (U+2013) in 40 texts, „ (U+201E) in 3 texts".
std::string LostCharacters_Summary(const std::map<char32_t, std::size_t> &lost);

}  // namespace kivdict::tool
