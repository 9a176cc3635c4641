// check: every file of every pattern loaded once, as DictDB_InitSysDict
// loads it, and diagnosed from what the loader reports; every file that
// loaded is also read by the strict parser, which names the first fault the
// loader stepped over, and analysed for what the library will change of it
// (the warnings of pack). Headwords are tracked over the whole set of a
// pattern, since the library merges them across its files. Nothing is
// printed until every pattern is loaded, and not into a standard output that
// is one of the files.
#include <nlohmann/json.hpp>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/pattern.h"
#include "tools/piece_worker.h"
#include "tools/progress.h"
#include "tools/source_warnings.h"
#include "tools/status_text.h"
#include "tools/strict_reading.h"
#include "tools/wording.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

using Json = nlohmann::ordered_json;

struct FileCheck {
  const FileLoad *file = nullptr;
  FileDiagnosis diagnosis;
  nlohmann::ordered_json strictFault;   // the same for --json (null when none)
  std::optional<DictSourceSeal> seal;   // the checksum, once the file was read strictly
  std::vector<std::string> warnings;  // with their place
  std::vector<SourceWarning> warningItems;
};

// What the strict reading of one file found, while it was loaded.
struct FileReading {
  std::optional<ContentsCheck> contents;
  std::string problem;  // when the file could not be read again
  std::vector<std::string> warnings;
  std::vector<SourceWarning> warningItems;
};

// Where a warning stands: "header", or "record 3 ("Haus")".
std::string Place(const SourceWarning &warning, std::string_view headword) {
  if (warning.record == kNoIndex) return "header";
  return "record " + std::to_string(warning.record + 1) + " (\"" +
         Utf8_Printable(std::string(headword)) + "\")";
}

// Reads every file of a pattern strictly as the loader decrypts it, and
// analyses it record by record, so that the file is neither decrypted again
// nor held whole. A file that the loader did not read to its end is read
// again, from the record where the first reading stopped on.
class PatternReading {
 public:
  // threaded: the reading runs on a worker thread beside the load (else
  // on the loading thread, as the worker does when it cannot start).
  PatternReading(HeadwordTracker &headwords, Progress &progress, bool threaded)
      : headwords_(headwords),
        progress_(progress),
        worker_([this](std::string_view bytes) {
          if (reading_) reading_->Add(bytes);
        }, threaded) {
    tap_.plaintext = [this](const char *path, std::uint64_t offset, std::string_view bytes) {
      if (offset == 0) {
        handedPath_ = path;
        handed_ = 0;
        worker_.Run([this, started = std::string(path)] { Start(started); });
      }
      handed_ += bytes.size();
      worker_.Add(bytes);
    };
    tap_.fileLoaded = [this](const FileLoad &file) { Loaded(file); };
  }

  const LoadTap *tap() const { return &tap_; }
  // Once the load has ended: every file read and analysed.
  std::vector<FileReading> &files() {
    worker_.Wait();
    return files_;
  }

 private:
  // What Finish needs of a file's load (the report's FileLoad moves as the
  // report grows).
  struct LoadEnd {
    std::string path;
    KivDictStatus status = KIVDICT_OK;
    std::uint64_t fileSize = UINT64_MAX;
  };

  // A file the loader handed over whole is finished on the worker; one
  // that is read again is finished here, once the worker is done, since
  // reading again shows progress beside the load's.
  void Loaded(const FileLoad &file) {
    LoadEnd end{file.path, file.status, file.detail.fileSize};
    const std::uint64_t handed = handedPath_ == file.path ? handed_ : 0;
    handedPath_.clear();
    handed_ = 0;
    const std::uint64_t size = end.fileSize;
    const bool whole = size != UINT64_MAX && handed == size - size % format::kBlockSize;
    if (end.status != KIVDICT_OK || whole) {
      worker_.Run([this, end = std::move(end)] { Finish(end); });
    } else {
      worker_.Wait();
      Finish(end);
    }
  }

  void Start(const std::string &path) {
    path_ = path;
    current_ = FileReading{};
    analysis_ = SourceAnalysis{};
    headwords_.NextSource([path = Quote(path_)](std::size_t number) {
      return "record " + std::to_string(number) + " of " + path;
    });
    reading_ = std::make_unique<StrictReading>(
        [this](const StoredRecord &record, std::size_t number) {
          const std::size_t from = analysis_.warnings.size();
          Source_AnalyseStored(record, number - 1, headwords_, number, analysis_);
          Take(from, record.headword);
        },
        [this](const DictSourceHeader &header) {
          Source_AnalyseHeader(header, analysis_);
          Take(0, "");
        });
  }

  // Warnings as they come: the header's, then each record's.
  void Take(std::size_t from, std::string_view headword) {
    for (std::size_t w = from; w < analysis_.warnings.size(); ++w) {
      SourceWarning &warning = analysis_.warnings[w];
      current_.warnings.push_back(Place(warning, headword) + ": " + warning.message);
      current_.warningItems.push_back(std::move(warning));
    }
    analysis_.warnings.clear();
  }

  void Finish(const LoadEnd &file) {
    std::unique_ptr<StrictReading> reading = std::move(reading_);
    if (!reading || file.path != path_) Start(file.path), reading = std::move(reading_);
    if (file.status != KIVDICT_OK) {
      files_.emplace_back();  // not read strictly
      return;
    }
    const std::uint64_t size = file.fileSize;
    const bool whole = size != UINT64_MAX && reading->size() == size - size % format::kBlockSize;
    if (whole) {
      current_.contents = reading->Finish();
    } else {
      // Read again what the loader left: the records already read are not
      // visited twice.
      const std::size_t done = reading->records();
      const bool headerDone = reading->headerRead();
      reading.reset();
      progress_.Show(kProgram + std::string("reading ") + Utf8_Printable(file.path) +
                     " again, strictly");
      std::string problem;
      const std::optional<std::string> bytes = ReadDecryptedBlocks(file.path, &problem);
      if (!bytes) {
        current_.problem = problem;
      } else {
        StrictReading again(
            [this](const StoredRecord &record, std::size_t number) {
              const std::size_t from = analysis_.warnings.size();
              Source_AnalyseStored(record, number - 1, headwords_, number, analysis_);
              Take(from, record.headword);
            },
            [this, headerDone](const DictSourceHeader &header) {
              if (headerDone) return;
              Source_AnalyseHeader(header, analysis_);
              Take(0, "");
            },
            done);
        again.Add(*bytes);
        current_.contents = again.Finish();
      }
    }
    files_.push_back(std::move(current_));
    current_ = FileReading{};
  }

  HeadwordTracker &headwords_;
  Progress &progress_;
  LoadTap tap_;
  std::string path_;
  std::unique_ptr<StrictReading> reading_;
  FileReading current_;
  SourceAnalysis analysis_;
  std::vector<FileReading> files_;
  // On the loading thread: the file whose plaintext comes, and its bytes so far.
  std::string handedPath_;
  std::uint64_t handed_ = 0;
  PieceWorker worker_;  // last: stopped before what its work uses
};

}  // namespace

int Command_Check(const CheckOptions &options, std::ostream &out, std::ostream &err) {
  for (const std::string &pattern : options.patterns) {
    const std::string problem = Pattern_Problem(pattern);
    if (!problem.empty()) {
      err << kProgram << "bad pattern " << Quote(pattern) << ": " << problem << '\n';
      return kExitUsage;
    }
  }
  // Files named one by one are checked one by one: headwords that the
  // library merges across a set are found only within one pattern.
  if (options.patterns.size() > 1) {
    const std::vector<std::string> rest(options.patterns.begin() + 1, options.patterns.end());
    const std::string hint = ShellExpansion_Hint(options.patterns.front(), rest);
    if (!hint.empty()) {
      err << kProgram << "note: " << hint
          << "; each file is checked as a set of its own, and headwords that the library merges "
             "across a set are not compared\n";
    }
  }
  int exitCode = kExitOk;
  std::size_t whole = 0, damaged = 0, failed = 0, warnings = 0;
  std::uint64_t headwordCount = 0, records = 0, entries = 0;
  Json files = Json::array();
  Json unmatched = Json::array();
  // Everything is printed at the end, once every pattern has been loaded and
  // none of its files is standard output.
  std::ostringstream table;
  Progress progress(err, Progress::ErrorIsTerminal() && !options.quiet);

  for (const std::string &pattern : options.patterns) {
    SystemDictionary dictionary;
    PatternLoad load;
    bool fatal = false;
    HeadwordTracker headwords;
    PatternReading reading(headwords, progress, !options.inlineReading);
    progress.Clear();  // before what LoadPattern says of a pattern that matches nothing
    LoadPattern(
        dictionary, pattern, err, load, fatal, false,
        [&](const char *path, std::uint64_t position, std::uint64_t fileSize) {
          progress.Show(kProgram + std::string("loading ") + Utf8_Printable(path) + ":" +
                        Progress::Share(position, fileSize));
        },
        reading.tap());
    if (fatal) {
      exitCode = kExitFailure;
      unmatched.push_back(pattern);
      continue;
    }
    dictionary.Release();  // what follows needs what the load reported, not the index
    progress.Clear();
    if (StandardOutput_IsInLoad(load, "check", err)) return kExitFailure;
    for (std::size_t i = 0; i < load.report.files.size(); ++i) {
      FileCheck check;
      check.file = &load.report.files[i];
      check.diagnosis = load.diagnoses[i];
      FileDiagnosis &diagnosis = check.diagnosis;
      if (diagnosis.state != FileState::kFailed && i < reading.files().size()) {
        FileReading &read = reading.files()[i];
        if (read.contents) {
          Diagnose_ApplyContents(*read.contents, diagnosis);
          check.seal = read.contents->seal;
          if (!read.contents->parsed.ok) {
            check.strictFault = StrictFault_ToJson(read.contents->parsed);
          }
        } else {
          diagnosis.state = FileState::kDamaged;
          diagnosis.problems.push_back("the file cannot be read again: " + read.problem);
        }
        check.warnings = std::move(read.warnings);
        check.warningItems = std::move(read.warningItems);
        headwordCount += diagnosis.newHeadwords;
        records += diagnosis.records;
        entries += diagnosis.entries;
      }
      warnings += check.warnings.size();
      switch (diagnosis.state) {
        case FileState::kWhole: ++whole; break;
        case FileState::kDamaged: ++damaged; break;
        case FileState::kFailed: ++failed; break;
      }
      if (diagnosis.state != FileState::kWhole) exitCode = kExitFailure;
      if (options.strict && !check.warnings.empty()) exitCode = kExitFailure;

      const FileLoad &file = *check.file;
      if (options.json) {
        Json object = Diagnosis_ToJson(file, diagnosis);
        object["pattern"] = pattern;
        object["details"] = diagnosis.details;
        object["strict_fault"] = check.strictFault;
        object["checksum"] = !check.seal                               ? Json()
                             : *check.seal == DictSourceSeal::kIntact ? Json("intact")
                             : *check.seal == DictSourceSeal::kBroken ? Json("broken")
                                                                      : Json("none");
        Json items = Json::array();
        for (std::size_t w = 0; w < check.warningItems.size(); ++w) {
          const SourceWarning &warning = check.warningItems[w];
          Json item;
          item["kind"] = WarningKind_Name(warning.kind);
          if (warning.record != kNoIndex) item["record"] = warning.record + 1;
          if (warning.entry != kNoIndex) item["entry"] = warning.entry + 1;
          item["field"] = warning.field;
          item["message"] = check.warnings[w];
          items.push_back(item);
        }
        object["warnings"] = items;
        files.push_back(object);
        continue;
      }
      const char *state = diagnosis.state == FileState::kWhole     ? "whole    "
                          : diagnosis.state == FileState::kDamaged ? "DAMAGED  "
                                                                   : "FAILED   ";
      table << state << Utf8_Printable(file.path);
      if (diagnosis.state == FileState::kWhole) {
        table << ": " << Count(diagnosis.records, "record", "records") << ", "
              << Count(diagnosis.entries, "entry", "entries") << ", " << file.detail.fileSize
              << " bytes";
        if (check.seal == DictSourceSeal::kNone) {
          table << "; no checksum (not packed by this kivdict), so changed bytes that still "
                   "read well cannot be told";
        }
      }
      table << '\n';
      for (const std::string &line : diagnosis.problems) table << "         " << line << '\n';
      for (const std::string &line : diagnosis.details) table << "           " << line << '\n';
      for (const std::string &line : check.warnings) {
        table << "         warning: " << line << '\n';
      }
    }
  }

  progress.Clear();
  const std::size_t total = whole + damaged + failed;
  if (options.json) {
    Json object;
    object["files_checked"] = total;
    object["files_whole"] = whole;
    object["files_damaged"] = damaged;
    object["files_failed"] = failed;
    object["headwords"] = headwordCount;
    object["records"] = records;
    object["entries"] = entries;
    object["warnings"] = warnings;
    object["unmatched_patterns"] = unmatched;
    object["files"] = files;
    out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  } else if (total > 0) {
    out << table.str();
    out << Count(total, "file", "files") << ": " << whole << " whole, " << damaged
        << " damaged, " << failed << " failed; " << Count(headwordCount, "headword", "headwords")
        << ", " << Count(records, "record", "records") << ", "
        << Count(entries, "entry", "entries") << "; " << Count(warnings, "warning", "warnings")
        << '\n';
  }
  return exitCode;
}

}  // namespace kivdict::tool
