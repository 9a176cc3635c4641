// kivdict: looks words up in KivDict dictionary files, shows their resource
// information, checks a set for damage, and converts between dictionary
// files and their source (JSON Lines, CSV, TSV). Standard output goes
// through a checked buffer: a write that fails there, up to its close, is a
// message and exit status 1.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "kivdict/kivdict.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/file_output.h"
#include "tools/utf8.h"

#if !defined(KIVDICT_SAMPLE_KEY)
#define KIVDICT_SAMPLE_KEY 0
#endif

namespace {

using namespace kivdict::tool;

const char kExitCodes[] =
    "\nExit status: 0 when everything worked; 1 when a file failed or is damaged, a word has\n"
    "no records or cannot be looked up, a write failed, or (with --strict) a warning was given;\n"
    "2 when the command line (or a pattern) is wrong.\n";

const char kPatternHelp[] =
    "Dictionary files: a directory followed by a file mask with * and ?, such as "
    "'data/*.kdd' (quoted, so that the shell leaves the wildcards alone)";

// --format of dump and pack; file names the argument whose extension
// decides without it.
void AddFormatOption(CLI::App *command, std::string &format, const char *file) {
  command
      ->add_option("--format", format,
                   std::string("The source format: jsonl, csv or tsv (default: by ") + file +
                       "'s extension, else jsonl)")
      ->check(CLI::IsMember({"jsonl", "csv", "tsv"}));
}

std::optional<SourceFormat> FormatOption(const std::string &name) {
  if (name.empty()) return std::nullopt;
  return SourceFormat_FromName(name);
}

// Runs the command line; main then checks the outputs.
int Run(int argc, char **argv, std::ostream &out, std::ostream &err) {
  CLI::App app{"Looks words up in KivDict dictionary files, checks them, and converts between "
               "dictionary files and their source (JSON Lines, CSV, TSV).",
               "kivdict"};
  app.failure_message([](const CLI::App *, const CLI::Error &e) {
    return std::string("kivdict: ") + e.what() +
           "\nkivdict: run \"kivdict --help\" or \"kivdict COMMAND --help\" for the usage\n";
  });
  app.set_version_flag("--version", [] { return Tool_VersionText(KIVDICT_VERSION_STRING, KIVDICT_SAMPLE_KEY); },
                       "Print the version and the fingerprint of the configured key, and exit");
  app.require_subcommand(1);
  app.footer(kExitCodes);

  LookupOptions lookup;
  CLI::App *lookupCommand = app.add_subcommand(
      "lookup", "Load the files that match PATTERN and print every record found for each WORD");
  lookupCommand->add_option("PATTERN", lookup.pattern, kPatternHelp)->required();
  lookupCommand->add_option("WORD", lookup.words, "Words to look up, in UTF-8")->required();
  lookupCommand->add_flag("--json", lookup.json,
                          "Print one JSON object per record (JSON Lines) instead of a table");
  lookupCommand->footer(kExitCodes);

  InfoOptions info;
  CLI::App *infoCommand = app.add_subcommand(
      "info", "Load the files that match PATTERN and print their resource number, name and "
              "description, and what became of each file");
  // More than one is a pattern that the shell expanded, which Run explains.
  std::vector<std::string> infoPatterns;
  infoCommand->add_option("PATTERN", infoPatterns, kPatternHelp)->required();
  infoCommand->add_flag("--json", info.json, "Print one JSON object instead of a table");
  infoCommand->footer(kExitCodes);

  CheckOptions check;
  CLI::App *checkCommand = app.add_subcommand(
      "check", "Tell for every file that matches a PATTERN whether it is whole or what is "
               "wrong with it, and what the library will change of it");
  checkCommand->add_option("PATTERN", check.patterns, kPatternHelp)->required();
  checkCommand->add_flag("--json", check.json, "Print one JSON object instead of a table");
  checkCommand->add_flag("--strict", check.strict, "Count every warning as damage");
  checkCommand->footer(kExitCodes);

  DumpOptions dump;
  std::string dumpFormat;
  CLI::App *dumpCommand = app.add_subcommand(
      "dump", "Decrypt one dictionary file and write its contents as source");
  dumpCommand->add_option("FILE", dump.file, "A dictionary file (.kdd)")->required();
  dumpCommand->add_option("OUTPUT", dump.output,
                          "The source file to write; - or none: standard output");
  AddFormatOption(dumpCommand, dumpFormat, "OUTPUT");
  dumpCommand->add_flag("--force", dump.force,
                        "Replace an OUTPUT that is not empty and not a source (a dictionary "
                        "file, for one)");
  dumpCommand->footer(kExitCodes);

  PackOptions pack;
  std::string packFormat;
  CLI::App *packCommand = app.add_subcommand(
      "pack", "Write a dictionary file from its source, encrypted with the key this build was "
              "configured with");
  packCommand->add_option("SOURCE", pack.source,
                          "JSON Lines (.jsonl), CSV (.csv) or TSV (.tsv) source; -: standard "
                          "input")
      ->required();
  packCommand->add_option("OUTPUT", pack.output, "The dictionary file to write (.kdd)")
      ->required();
  AddFormatOption(packCommand, packFormat, "SOURCE");
  packCommand->add_flag("--force", pack.force,
                        "Replace an OUTPUT that is not a dictionary file of this key");
  packCommand->add_flag("--strict", pack.strict,
                        "Treat every warning as an error: write nothing when there is one");
  packCommand->add_flag("--allow-empty", pack.allowEmpty,
                        "Write a dictionary without records from a SOURCE that holds no record "
                        "and no header (refused without it)");
  packCommand->add_flag("-q,--quiet", pack.quiet,
                        "No summary line and no warnings (errors, and with --strict the "
                        "warnings, are still shown)");
  packCommand->footer(kExitCodes);

  // Without this, a mistyped subcommand is only "A subcommand is required".
  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && first[0] != '-' && first != "lookup" && first != "info" &&
      first != "check" && first != "dump" && first != "pack") {
    err << "kivdict: unknown subcommand \"" << Utf8_Printable(first)
        << "\"; the subcommands are lookup, info, check, dump and pack\n"
        << "kivdict: run \"kivdict --help\" for the usage\n";
    return kExitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitOk : kExitUsage;
  }
  dump.format = FormatOption(dumpFormat);
  pack.format = FormatOption(packFormat);

  if (lookupCommand->parsed()) return Command_Lookup(lookup, out, err);
  if (infoCommand->parsed()) {
    if (infoPatterns.size() > 1) {
      err << kProgram << "info takes one PATTERN, not " << infoPatterns.size()
          << " arguments: did the shell expand the pattern? Quote it, so that the shell leaves "
             "the wildcards to kivdict: '"
          << Utf8_Printable(Pattern_ForFilesLike(infoPatterns.front())) << "'\n";
      return kExitUsage;
    }
    info.pattern = infoPatterns.front();
    return Command_Info(info, out, err);
  }
  if (checkCommand->parsed()) return Command_Check(check, out, err);
  if (dumpCommand->parsed()) return Command_Dump(dump, out, err);
  if (packCommand->parsed()) return Command_Pack(pack, out, err);
  return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
  Output_InstallSignalCleanup();
  FdOutput standardOutput(STDOUT_FILENO);
  std::ostream out(&standardOutput);
  int exitCode = kExitFailure;
  try {
    exitCode = Run(argc, argv, out, std::cerr);
  } catch (const std::bad_alloc &) {
    std::cerr << "kivdict: out of memory\n";
    exitCode = kExitFailure;
  } catch (const std::exception &e) {
    std::cerr << "kivdict: " << e.what() << '\n';
    exitCode = kExitFailure;
  }
  out.flush();
  int error = standardOutput.Flush() ? 0 : standardOutput.error();
  if (error == 0 && ::close(STDOUT_FILENO) != 0 && errno != EBADF) error = errno;
  if (error != 0) {
    std::cerr << "kivdict: cannot write standard output: " << Output_ErrorText(error) << '\n';
    if (exitCode == kExitOk) exitCode = kExitFailure;
  }
  std::cerr.flush();
  if ((!std::cerr || std::fflush(stderr) != 0) && exitCode == kExitOk) exitCode = kExitFailure;
  return exitCode;
}
