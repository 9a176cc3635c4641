// info: one load of the pattern, what became of each file, and the resource
// information that the library hands out, each part that came from a failed
// file marked with it.
#include <cstring>
#include <nlohmann/json.hpp>

#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/host_text.h"
#include "tools/status_text.h"
#include "tools/utf8.h"

namespace kivdict::tool {

// Prints one report from one load. LoadPattern fills load, whose diagnoses run parallel to
// report.files, and DictDB_GetResInfo supplies the combined number, name and description. The exit
// code of the load is kept to the end, so a failed or damaged file still gets its full report.
int Command_Info(const InfoOptions &options, std::ostream &out, std::ostream &err) {
  SystemDictionary dictionary;
  PatternLoad load;
  bool fatal = false;
  const int exitCode = LoadPattern(dictionary, options.pattern, err, load, fatal);
  if (fatal) return exitCode;
  // Stands before the first write to out, so a standard output that is one of the loaded files
  // gets nothing of the report.
  if (StandardOutput_IsInLoad(load, "info", err)) return kExitFailure;
  const LoadReport &report = load.report;

  std::uint32_t number = 0;
  const char *name = nullptr;
  const char *description = nullptr;
  const KivDictStatus infoStatus = DictDB_GetResInfo(&number, &name, &description);
  const std::string nameText = HostText_ToUtf8(name, std::strlen(name));
  const std::string descriptionText = HostText_ToUtf8(description, std::strlen(description));
  // Damaged files are not subtracted: with 5 files found, failed at 1 and damaged at 2, the table
  // says "5 found, 4 loaded, 2 damaged".
  const std::size_t loaded = report.files.size() - load.failed;

  if (options.json) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // printed keys.
    nlohmann::ordered_json object;
    object["pattern"] = options.pattern;
    object["status"] = report.status;
    object["status_name"] = Status_Text(report.status).name;
    object["files_found"] = report.files.size();
    object["files_loaded"] = loaded;
    object["files_damaged"] = load.damaged;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < report.files.size(); ++i) {
      files.push_back(Diagnosis_ToJson(report.files[i], load.diagnoses[i]));
    }
    object["files"] = files;
    object["number"] = number;
    object["name"] = nameText;
    object["description"] = descriptionText;
    nlohmann::ordered_json shares = nlohmann::ordered_json::array();
    for (const FileLoad &file : report.files) {
      // Only a failed file that still contributed at least one part is listed.
      if (file.status == KIVDICT_OK || !file.resource.any()) continue;
      // A part the file did not give becomes JSON null, which stays distinct from a part that is
      // present but empty ("").
      const auto part = [](const std::optional<std::string> &text) {
        return text ? nlohmann::ordered_json(HostText_ToUtf8(text->data(), text->size()))
                    : nlohmann::ordered_json();
      };
      // Each inner list is a key and its value, so nlohmann builds an object here, not an array of
      // arrays.
      shares.push_back({{"path", file.path},
                        {"number", file.resource.number},
                        {"name", part(file.resource.name)},
                        {"description", part(file.resource.description)}});
    }
    object["resource_from_failed_files"] = shares;
    // With the replace handler, bytes that are not UTF-8, in a path for one, become U+FFFD; the
    // default handler would throw and lose the whole report.
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    out << "pattern      " << Utf8_Printable(options.pattern) << '\n'
        << "files        " << report.files.size() << " found, " << loaded << " loaded";
    if (load.damaged > 0) out << ", " << load.damaged << " damaged";
    out << '\n';
    for (std::size_t i = 0; i < report.files.size(); ++i) {
      const FileDiagnosis &diagnosis = load.diagnoses[i];
      // The three labels are padded to eight characters, so that paths line up and the problems
      // below, indented by ten, start under the path.
      const char *state = diagnosis.state == FileState::kWhole     ? "loaded  "
                          : diagnosis.state == FileState::kDamaged ? "DAMAGED "
                                                                   : "FAILED  ";
      out << "  " << state << Utf8_Printable(report.files[i].path) << '\n';
      for (const std::string &problem : diagnosis.problems) out << "          " << problem << '\n';
      for (const std::string &detail : diagnosis.details) out << "            " << detail << '\n';
    }
    // A failed file's header joins the resource information all the same;
    // each part that came from one says so.
    const auto fromFailed = [&](const std::optional<std::string> ResourceShare::*field) {
      for (const FileLoad &file : report.files) {
        // field is a pointer to member, so one loop serves both name and description.
        const std::optional<std::string> &part = file.resource.*field;
        if (file.status == KIVDICT_OK || !part) continue;
        out << "               " << Quote(HostText_ToUtf8(part->data(), part->size()))
            << " from " << Quote(file.path) << ", which failed to load\n";
      }
    };
    // The number line is left open here: the notes of the loop below join it, and the newline
    // comes with the name line.
    out << "status       " << Status_Describe(report.status) << '\n' << "number       " << number;
    for (const FileLoad &file : report.files) {
      if (file.status != KIVDICT_OK && file.resource.number) {
        out << " (from " << Quote(file.path) << ", which failed to load)";
      }
    }
    out << '\n' << "name         " << nameText << '\n';
    fromFailed(&ResourceShare::name);
    out << "description  " << descriptionText << '\n';
    fromFailed(&ResourceShare::description);
  }
  // Overrides exitCode, so that even a load without any failure ends in kExitFailure.
  if (infoStatus != KIVDICT_OK) {
    err << kProgram << "DictDB_GetResInfo returned " << Status_Describe(infoStatus) << '\n';
    return kExitFailure;
  }
  return exitCode;
}

}  // namespace kivdict::tool
