// diff: what changed between two sets, as a host sees them. The library has
// one system dictionary, so the sides are loaded one after the other: OLD is
// loaded (every file diagnosed as the other commands diagnose it; the
// headwords of each file are read from it on a second thread while the next
// files load), every headword is looked up and kept with its records in a
// compact snapshot, and the dictionary is released; then NEW is loaded and
// its headwords are looked up and compared with the snapshot in one walk, in
// the snapshot's order. Memory is one snapshot and one load; nothing is
// printed until both sides are loaded, and not into a standard output that
// is one of their files.
#include <nlohmann/json.hpp>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/dictionary_snapshot.h"
#include "tools/pattern.h"
#include "tools/record_alignment.h"
#include "tools/record_view.h"
#include "tools/status_text.h"
#include "tools/utf8.h"
#include "tools/wording.h"

namespace kivdict::tool {
namespace {

using Json = nlohmann::ordered_json;

std::string JsonLine(const Json &object) {
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// What one side's load came to, for the JSON output.
Json SideToJson(const char *side, const std::string &pattern, const PatternLoad &load) {
  Json object;
  object["type"] = "side";
  object["side"] = side;
  object["pattern"] = pattern;
  object["status"] = load.report.status;
  object["status_name"] = Status_Text(load.report.status).name;
  object["files_found"] = load.report.files.size();
  object["files_loaded"] = load.report.files.size() - load.failed;
  object["files_damaged"] = load.damaged;
  object["files_failed"] = load.failed;
  Json files = Json::array();
  for (std::size_t i = 0; i < load.report.files.size(); ++i) {
    files.push_back(Diagnosis_ToJson(load.report.files[i], load.diagnoses[i]));
  }
  object["files"] = files;
  return object;
}

struct Counts {
  std::uint64_t headwordsOld = 0, headwordsNew = 0;
  std::uint64_t headwordsAdded = 0, headwordsRemoved = 0, headwordsChanged = 0;
  std::uint64_t recordsAdded = 0, recordsRemoved = 0, recordsChanged = 0, recordsMoved = 0;
  std::vector<std::string> resourceChanged;  // "number", "name", "description"
  bool equal() const {
    return headwordsAdded == 0 && headwordsRemoved == 0 && headwordsChanged == 0 &&
           resourceChanged.empty();
  }
};

// Writes the differences as they are found: as text or JSON Lines, or only
// counted (--stat).
class DiffReport {
 public:
  DiffReport(const DiffOptions &options, std::ostream &out) : options_(options), out_(out) {}

  const Counts &counts() const { return counts_; }

  void Resource(const char *field, const Json &before, const Json &after) {
    counts_.resourceChanged.push_back(field);
    if (options_.stat) return;
    if (options_.json) {
      out_ << JsonLine({{"type", "resource"}, {"field", field}, {"old", before}, {"new", after}})
           << '\n';
      return;
    }
    out_ << "resource " << field << '\n'
         << "  - " << Shown(before) << '\n'
         << "  + " << Shown(after) << '\n';
  }

  // A headword whose packed record lists differ (one of them may be empty).
  void Headword(const std::string &headword, std::string_view before, std::string_view after) {
    const std::vector<std::string_view> olds = PackedRecords_Split(before);
    const std::vector<std::string_view> news = PackedRecords_Split(after);
    const RecordLikeness likeness{PackedRecords_Likeness, 1};
    const std::vector<RecordStep> steps = Records_Align(olds, news, likeness);
    const char *change = olds.empty() ? "added" : news.empty() ? "removed" : "changed";
    if (olds.empty()) {
      ++counts_.headwordsAdded;
    } else if (news.empty()) {
      ++counts_.headwordsRemoved;
    } else {
      ++counts_.headwordsChanged;
    }
    for (const RecordStep &step : steps) {
      switch (step.change) {
        case RecordChange::kSame: break;
        case RecordChange::kMoved: ++counts_.recordsMoved; break;
        case RecordChange::kChanged: ++counts_.recordsChanged; break;
        case RecordChange::kAdded: ++counts_.recordsAdded; break;
        case RecordChange::kRemoved: ++counts_.recordsRemoved; break;
      }
    }
    if (options_.stat) return;
    if (options_.json) {
      Json records = Json::array();
      for (const RecordStep &step : steps) {
        if (step.change != RecordChange::kSame) records.push_back(StepToJson(step, olds, news));
      }
      out_ << JsonLine({{"type", "headword"},
                        {"headword", headword},
                        {"change", change},
                        {"old_records", olds.size()},
                        {"new_records", news.size()},
                        {"records", records}})
           << '\n';
      return;
    }
    const char mark = olds.empty() ? '+' : news.empty() ? '-' : '~';
    // The empty headword (a stored one that the code page made empty) as "".
    out_ << mark << ' ' << (headword.empty() ? std::string("\"\"") : Utf8_Printable(headword))
         << ": "
         << Count(olds.empty() ? news.size() : olds.size(), "record", "records");
    if (!olds.empty() && !news.empty() && olds.size() != news.size()) {
      out_ << ", now " << news.size();
    }
    out_ << '\n';
    for (const RecordStep &step : steps) PrintStep(step, olds, news, mark == '~');
  }

  // The counts: the output of --stat, and the last line of --json.
  void Summary() {
    if (options_.json) {
      out_ << JsonLine({{"type", "summary"},
                        {"equal", counts_.equal()},
                        {"headwords_old", counts_.headwordsOld},
                        {"headwords_new", counts_.headwordsNew},
                        {"headwords_added", counts_.headwordsAdded},
                        {"headwords_removed", counts_.headwordsRemoved},
                        {"headwords_changed", counts_.headwordsChanged},
                        {"records_added", counts_.recordsAdded},
                        {"records_removed", counts_.recordsRemoved},
                        {"records_changed", counts_.recordsChanged},
                        {"records_moved", counts_.recordsMoved},
                        {"resource_changed", counts_.resourceChanged}})
           << '\n';
      return;
    }
    if (!options_.stat) return;
    const std::uint64_t same = counts_.headwordsOld - counts_.headwordsRemoved -
                               counts_.headwordsChanged;
    out_ << "headwords  " << counts_.headwordsAdded << " added, " << counts_.headwordsRemoved
         << " removed, " << counts_.headwordsChanged << " changed, " << same
         << " the same (" << counts_.headwordsOld << " old, " << counts_.headwordsNew
         << " new)\n"
         << "records    " << counts_.recordsAdded << " added, " << counts_.recordsRemoved
         << " removed, " << counts_.recordsChanged << " changed, " << counts_.recordsMoved
         << " moved\n"
         << "resource   ";
    if (counts_.resourceChanged.empty()) out_ << "the same";
    for (std::size_t i = 0; i < counts_.resourceChanged.size(); ++i) {
      out_ << (i > 0 ? ", " : "") << counts_.resourceChanged[i];
    }
    if (!counts_.resourceChanged.empty()) out_ << " changed";
    out_ << '\n';
  }

  Counts &counts() { return counts_; }

 private:
  static std::string Shown(const Json &value) {
    return value.is_string() ? Quote(value.get<std::string>()) : value.dump();
  }

  // The fields in which two records differ: name, old value, new value.
  static std::vector<std::tuple<std::string, Json, Json>> Fields(std::string_view before,
                                                                 std::string_view after) {
    const Json olds = RecordView_ToJson(PackedRecord_View(before));
    const Json news = RecordView_ToJson(PackedRecord_View(after));
    std::vector<std::tuple<std::string, Json, Json>> fields;
    for (const auto &field : olds.items()) {
      const Json &now = news.at(field.key());
      if (field.value() != now) fields.emplace_back(field.key(), field.value(), now);
    }
    return fields;
  }

  static Json StepToJson(const RecordStep &step, const std::vector<std::string_view> &olds,
                         const std::vector<std::string_view> &news) {
    Json object;
    switch (step.change) {
      case RecordChange::kSame:
      case RecordChange::kMoved: object["change"] = "moved"; break;
      case RecordChange::kChanged: object["change"] = "changed"; break;
      case RecordChange::kAdded: object["change"] = "added"; break;
      case RecordChange::kRemoved: object["change"] = "removed"; break;
    }
    if (step.oldIndex != kNoRecord) object["old"] = step.oldIndex + 1;
    if (step.newIndex != kNoRecord) object["new"] = step.newIndex + 1;
    if (step.change == RecordChange::kChanged) {
      Json fields = Json::array();
      for (const auto &[name, before, after] : Fields(olds[step.oldIndex], news[step.newIndex])) {
        fields.push_back({{"field", name}, {"old", before}, {"new", after}});
      }
      object["fields"] = fields;
    } else if (step.change == RecordChange::kAdded) {
      object["record"] = RecordView_ToJson(PackedRecord_View(news[step.newIndex]));
    } else if (step.change == RecordChange::kRemoved) {
      object["record"] = RecordView_ToJson(PackedRecord_View(olds[step.oldIndex]));
    }
    return object;
  }

  void PrintStep(const RecordStep &step, const std::vector<std::string_view> &olds,
                 const std::vector<std::string_view> &news, bool changedHeadword) {
    const std::string place =
        step.newIndex == kNoRecord
            ? (changedHeadword ? "old record " : "record ") + std::to_string(step.oldIndex + 1)
            : "record " + std::to_string(step.newIndex + 1) +
                  (changedHeadword && step.oldIndex != kNoRecord &&
                           step.oldIndex != step.newIndex
                       ? " (was " + std::to_string(step.oldIndex + 1) + ")"
                       : "");
    switch (step.change) {
      case RecordChange::kSame: return;
      case RecordChange::kMoved: out_ << "    " << place << ": moved\n"; return;
      case RecordChange::kChanged:
        out_ << "    " << place << ": changed\n";
        for (const auto &[name, before, after] :
             Fields(olds[step.oldIndex], news[step.newIndex])) {
          out_ << "      " << name << std::string(10 - name.size(), ' ') << "- " << Shown(before)
               << '\n'
               << "                + " << Shown(after) << '\n';
        }
        return;
      case RecordChange::kAdded:
      case RecordChange::kRemoved: {
        const bool added = step.change == RecordChange::kAdded;
        out_ << "    " << place << (changedHeadword ? (added ? ": added" : ": removed") : "")
             << '\n';
        RecordView_PrintRows(
            out_, PackedRecord_View(added ? news[step.newIndex] : olds[step.oldIndex]),
            "      ");
        return;
      }
    }
  }

  const DiffOptions &options_;
  std::ostream &out_;
  Counts counts_;
};

// Loads one side into dictionary and gathers its headwords; false, with a
// message on err, when there is nothing to compare. Files that fail or are
// damaged are told on err and make trouble.
bool LoadSide(SystemDictionary &dictionary, const std::string &pattern, std::ostream &err,
              PatternLoad &load, std::vector<HostHeadword> &headwords, bool &trouble) {
  bool fatal = false;
  // Each file's headwords are read while the next ones load.
  HeadwordGatherer gatherer;
  const int code = LoadPattern(dictionary, pattern, err, load, fatal, true,
                               [&](const char *path, std::uint64_t, std::uint64_t) {
                                 gatherer.Add(path);
                               });
  if (fatal) return false;
  if (code != kExitOk) trouble = true;
  if (StandardOutput_IsInLoad(load, "diff", err)) return false;
  std::string problem;
  if (!gatherer.Finish(load.report, &headwords, &problem)) {
    err << kProgram << problem << "; its headwords cannot be compared\n";
    return false;
  }
  return true;
}

// The records of a headword, or false with a message when the lookup fails.
bool Look(const SystemDictionary &dictionary, const HostHeadword &headword, std::string *packed,
          std::ostream &err) {
  KivDictStatus status = KIVDICT_OK;
  if (PackedRecords_Look(dictionary, headword.host, packed, &status)) return true;
  err << kProgram << "lookup of " << Quote(headword.utf8)
      << " failed: " << Status_Describe(status) << "; not compared\n";
  return false;
}

}  // namespace

int Command_Diff(const DiffOptions &options, std::ostream &out, std::ostream &err) {
  for (const std::string *pattern : {&options.oldPattern, &options.newPattern}) {
    const std::string problem = Pattern_Problem(*pattern);
    if (!problem.empty()) {
      err << kProgram << "bad pattern " << Quote(*pattern) << ": " << problem << '\n';
      return kExitTrouble;
    }
  }
  bool trouble = false;
  DictionarySnapshot snapshot;
  PatternLoad oldLoad;
  {
    SystemDictionary dictionary;
    std::vector<HostHeadword> headwords;
    if (!LoadSide(dictionary, options.oldPattern, err, oldLoad, headwords, trouble)) {
      return kExitTrouble;
    }
    std::string packed;
    for (HostHeadword &headword : headwords) {
      if (!Look(dictionary, headword, &packed, err)) {
        trouble = true;
        continue;
      }
      if (!packed.empty()) snapshot.headwords.push_back({std::move(headword.utf8), packed});
    }
    snapshot.resource = ResourceView_Current();
  }  // released: the new side loads into an empty system dictionary

  SystemDictionary dictionary;
  PatternLoad newLoad;
  std::vector<HostHeadword> headwords;
  if (!LoadSide(dictionary, options.newPattern, err, newLoad, headwords, trouble)) {
    return kExitTrouble;
  }

  DiffReport report(options, out);
  if (options.json) {
    out << JsonLine(SideToJson("old", options.oldPattern, oldLoad)) << '\n'
        << JsonLine(SideToJson("new", options.newPattern, newLoad)) << '\n';
  }
  const ResourceView now = ResourceView_Current();
  if (snapshot.resource.number != now.number) {
    report.Resource("number", snapshot.resource.number, now.number);
  }
  if (snapshot.resource.name != now.name) {
    report.Resource("name", snapshot.resource.name, now.name);
  }
  if (snapshot.resource.description != now.description) {
    report.Resource("description", snapshot.resource.description, now.description);
  }

  // One walk over both lists, each in the order of its headwords' UTF-8.
  report.counts().headwordsOld = snapshot.headwords.size();
  std::size_t o = 0;
  std::string packed;
  for (const HostHeadword &headword : headwords) {
    for (; o < snapshot.headwords.size() && snapshot.headwords[o].headword < headword.utf8; ++o) {
      report.Headword(snapshot.headwords[o].headword, snapshot.headwords[o].records, {});
    }
    const bool inOld = o < snapshot.headwords.size() && snapshot.headwords[o].headword == headword.utf8;
    if (!Look(dictionary, headword, &packed, err)) {
      trouble = true;
      if (inOld) ++o;
      continue;
    }
    if (!packed.empty()) ++report.counts().headwordsNew;
    const std::string_view before = inOld ? std::string_view(snapshot.headwords[o].records) : "";
    if (before != packed) report.Headword(headword.utf8, before, packed);
    if (inOld) {
      // What is reported is not needed again.
      std::string().swap(snapshot.headwords[o].records);
      ++o;
    }
  }
  for (; o < snapshot.headwords.size(); ++o) {
    report.Headword(snapshot.headwords[o].headword, snapshot.headwords[o].records, {});
  }
  report.Summary();
  if (trouble) return kExitTrouble;
  return report.counts().equal() ? kExitOk : kExitDifferent;
}

}  // namespace kivdict::tool
