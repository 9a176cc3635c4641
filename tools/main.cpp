// kivdict: looks words up in KivDict dictionary files, shows their resource
// information, checks a set for damage, and converts between dictionary
// files and their source (JSON Lines, CSV, TSV). Standard output goes
// through a checked buffer: a write that fails there, up to its close, is a
// message and exit status 1. On Windows the words of the command line come
// from the wide command line, as UTF-8, and the standard streams carry bytes
// as they are (tools/os_windows.cpp).
#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "tools/os.h"
#include "tools/pattern.h"
#include "tools/utf8.h"

#if !defined(KIVDICT_SAMPLE_KEY)
// Used when the build does not define the macro; the value goes to Tool_VersionText for --version.
#define KIVDICT_SAMPLE_KEY 0
#endif

namespace {

using namespace kivdict::tool;

// Each command's exit statuses, at the foot of its help.
const char kExitCodes[] =
    "\nExit status: 0 when everything worked, 1 when something failed, 2 when the command line\n"
    "is wrong (diff, as diff does: 1 when the sets differ, 2 on trouble); each command's\n"
    "--help says what counts for it.\n";
// Shown as the footer of the subcommand's help. These texts state what the commands return, so a
// change to a command's exit status has to be made here too; for lookup, a word with zero records
// counts as 1 even though nothing broke.
const char kLookupExitCodes[] =
    "\nExit status: 0 when every file loaded whole and every WORD has records; 1 when a file\n"
    "failed to load or is damaged, a WORD has no records or cannot be looked up, or the output\n"
    "cannot be written; 2 when the command line or PATTERN is wrong.\n";
const char kInfoExitCodes[] =
    "\nExit status: 0 when every file loaded whole; 1 when a file failed to load or is damaged,\n"
    "no file matches, or the output cannot be written; 2 when the command line or PATTERN is\n"
    "wrong.\n";
const char kCheckExitCodes[] =
    "\nExit status: 0 when every file is whole (and, with --strict, without warnings); 1 when a\n"
    "file failed to load or is damaged, a PATTERN matches no file, a warning was given with\n"
    "--strict, or the output cannot be written; 2 when the command line or a PATTERN is wrong.\n";
const char kDumpExitCodes[] =
    "\nExit status: 0 when FILE is whole and its source was written as stored; 1 when FILE\n"
    "failed to load or is damaged (then what the library loads from it is written, unless\n"
    "--strict is given), a text cannot be written as stored, OUTPUT may not be replaced, or a\n"
    "write failed; 2 when the command line is wrong.\n";
const char kPackExitCodes[] =
    "\nExit status: 0 when OUTPUT was written; 1 when SOURCE cannot be read or has an error,\n"
    "holds nothing (without --allow-empty), OUTPUT may not be replaced (without --force), a\n"
    "warning was given with --strict, or a write failed; 2 when the command line is wrong.\n";

// Differs from the other commands: 1 is already taken by "the sets differ", so trouble needs 2.
// Run and main keep to this through outputFailure.
const char kDiffExitCodes[] =
    "\nExit status (as diff's): 0 when OLD and NEW give a host the same headwords, records and\n"
    "resource information; 1 when they differ; 2 on trouble: the command line or a pattern is\n"
    "wrong, a pattern matches no file, a file failed to load or is damaged on either side (the\n"
    "differences of what loads are still shown), a file cannot be read again or a lookup\n"
    "fails, or the output cannot be written.\n";

// Shared by lookup, info, check and the OLD argument of diff. The advice to quote matters: an
// unquoted pattern reaches kivdict as several file names, which Run refuses for info and diff and
// Command_Lookup checks for itself.
const char kPatternHelp[] =
    "Dictionary files: a directory followed by a file mask with * and ?, such as "
    "'data/*.kdd' (quoted, so that the shell leaves the wildcards alone)";

// --format of dump and pack, from its name straight to the enum; file
// names the argument whose extension decides without it.
void AddFormatOption(CLI::App *command, std::optional<SourceFormat> &format, const char *file) {
  // A CLI11 validator may rewrite its input, and returns an empty string for success or the error
  // text otherwise. This one replaces the name with the decimal number of its enumerator, because
  // CLI11 converts an enum option from its underlying integer.
  const CLI::Validator names(
      [](std::string &input) -> std::string {
        const std::optional<SourceFormat> named = SourceFormat_FromName(input);
        if (!named) return input + " not in {jsonl,csv,tsv}";
        input = std::to_string(static_cast<int>(*named));
        return "";
      },
      "{jsonl,csv,tsv}");
  // The callback runs only when --format is given, so an empty optional afterwards means that the
  // extension decides. It holds a reference to format, which therefore has to outlive the parse;
  // file is used only while the help text is built.
  command
      ->add_option_function<SourceFormat>(
          "--format", [&format](const SourceFormat &named) { format = named; },
          std::string("The source format: jsonl, csv or tsv (default: by ") + file +
              "'s extension, else jsonl)")
      ->type_name("FORMAT")
      ->transform(names);
}

// "a, b and c"
std::string Enumeration(const std::vector<std::string> &items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first item gets no separator, the last one " and ", those between ", ". With two items
    // the second is also the last: "a and b". An empty list gives an empty string.
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  }
  return text;
}

// Runs the command line; main then checks the outputs, and ends with
// outputFailure when they fail.
int Run(int argc, char **argv, std::ostream &out, std::ostream &err, int &outputFailure) {
  // The program name is fixed rather than taken from argv[0], so help reads the same however the
  // tool was started.
  CLI::App app{"Looks words up in KivDict dictionary files, checks them, and converts between "
               "dictionary files and their source (JSON Lines, CSV, TSV).",
               "kivdict"};
  // Used by app.exit below for a real parse error; help and version requests are printed without
  // it.
  app.failure_message([](const CLI::App *, const CLI::Error &e) {
    return std::string("kivdict: ") + e.what() +
           "\nkivdict: run \"kivdict --help\" or \"kivdict COMMAND --help\" for the usage\n";
  });
  app.set_version_flag("--version", [] { return Tool_VersionText(KIVDICT_VERSION_STRING, KIVDICT_SAMPLE_KEY); },
                       "Print the version and the fingerprint of the configured key, and exit");
  // Exactly one subcommand: the parse throws otherwise, so after a good parse one of the parsed()
  // tests at the end of Run holds.
  app.require_subcommand(1);
  app.footer(kExitCodes);
  // The options are those of Linux everywhere: on Windows CLI11 would take
  // "/name" for an option, and a path such as "/data/x.kdd" with it. Set
  // before the subcommands, which inherit it.
  app.allow_windows_style_options(false);

  // CLI11 keeps references to the fields of this and the other option structs and fills them
  // during app.parse. They have to stay alive in Run until then, and hold nothing from the user
  // before it.
  LookupOptions lookup;
  CLI::App *lookupCommand = app.add_subcommand(
      "lookup", "Load the files that match PATTERN and print every record found for each WORD");
  lookupCommand->add_option("PATTERN", lookup.pattern, kPatternHelp)->required();
  // Positionals are filled in the order they are declared: the first argument is PATTERN and the
  // rest are words. File names from an expanded pattern would thus land here, which is why
  // Command_Lookup looks at the words before it loads.
  lookupCommand->add_option("WORD", lookup.words, "Words to look up, in UTF-8")->required();
  lookupCommand->add_flag("--json", lookup.json,
                          "Print one JSON object per record (JSON Lines) instead of a table");
  lookupCommand->footer(kLookupExitCodes);

  InfoOptions info;
  CLI::App *infoCommand = app.add_subcommand(
      "info", "Load the files that match PATTERN and print their resource number, name and "
              "description, and what became of each file");
  // More than one is a pattern that the shell expanded, which Run explains.
  std::vector<std::string> infoPatterns;
  infoCommand->add_option("PATTERN", infoPatterns, kPatternHelp)->required();
  infoCommand->add_flag("--json", info.json, "Print one JSON object instead of a table");
  infoCommand->footer(kInfoExitCodes);

  CheckOptions check;
  CLI::App *checkCommand = app.add_subcommand(
      "check", "Tell for every file that matches a PATTERN whether it is whole or what is "
               "wrong with it, and what the library will change of it");
  // Takes any number of patterns, so an expanded one is simply several arguments and Run needs no
  // check of their count as it does for info and diff.
  checkCommand->add_option("PATTERN", check.patterns, kPatternHelp)->required();
  checkCommand->add_flag("--json", check.json, "Print one JSON object instead of a table");
  checkCommand->add_flag("--strict", check.strict, "Count every warning as damage");
  checkCommand->add_flag("-q,--quiet", check.quiet, "No progress line on a terminal");
  checkCommand->footer(kCheckExitCodes);

  DumpOptions dump;
  CLI::App *dumpCommand = app.add_subcommand(
      "dump", "Decrypt one dictionary file and write its contents as source");
  dumpCommand->add_option("FILE", dump.file, "A dictionary file (.kdd)")->required();
  // Not required, so that dump.output keeps its initial value when no OUTPUT is given.
  dumpCommand->add_option("OUTPUT", dump.output,
                          "The source file to write; - or none: standard output");
  AddFormatOption(dumpCommand, dump.format, "OUTPUT");
  dumpCommand->add_flag("--force", dump.force,
                        "Replace an OUTPUT that is not empty and not a source (a dictionary "
                        "file, for one)");
  dumpCommand->add_flag("--strict", dump.strict,
                        "Write nothing from a damaged FILE (without it, what the library loads "
                        "from it is written)");
  dumpCommand->add_flag("-q,--quiet", dump.quiet, "No progress line on a terminal");
  dumpCommand->footer(kDumpExitCodes);

  PackOptions pack;
  CLI::App *packCommand = app.add_subcommand(
      "pack", "Write a dictionary file from its source, encrypted with the key this build was "
              "configured with");
  packCommand->add_option("SOURCE", pack.source,
                          "JSON Lines (.jsonl), CSV (.csv) or TSV (.tsv) source; -: standard "
                          "input")
      ->required();
  packCommand->add_option("OUTPUT", pack.output, "The dictionary file to write (.kdd)")
      ->required();
  AddFormatOption(packCommand, pack.format, "SOURCE");
  packCommand->add_flag("--force", pack.force,
                        "Replace an OUTPUT that is not a dictionary file of this key");
  packCommand->add_flag("--strict", pack.strict,
                        "Treat every warning as an error: write nothing when there is one");
  packCommand->add_flag("--allow-empty", pack.allowEmpty,
                        "Write a dictionary without records from a SOURCE that holds no record "
                        "and no header (refused without it)");
  packCommand->add_flag("-q,--quiet", pack.quiet,
                        "No progress line, no summary line and no warnings (errors, and with "
                        "--strict the warnings, are still shown)");
  packCommand->footer(kPackExitCodes);

  DiffOptions diff;
  CLI::App *diffCommand = app.add_subcommand(
      "diff", "Compare two sets as a host sees them: headwords added, removed and changed, "
              "their records and fields, and the resource information");
  diffCommand->add_option("OLD", diff.oldPattern, std::string("The old set. ") + kPatternHelp)
      ->required();
  // More than one is a pattern that the shell expanded, which Run explains.
  std::vector<std::string> diffNew;
  // Being a vector, it swallows every argument after OLD, so that surplus ones reach the check
  // below instead of a general CLI11 error.
  diffCommand->add_option("NEW", diffNew, "The new set, a pattern as OLD")->required();
  diffCommand->add_flag("--json", diff.json,
                        "Print JSON Lines: each side's files, each difference, then the counts");
  diffCommand->add_flag("--stat", diff.stat, "Print only the counts of what changed");
  diffCommand->footer(kDiffExitCodes);

  // Without this, a mistyped subcommand is only "A subcommand is required".
  const std::string first = argc > 1 ? argv[1] : "";
  std::vector<std::string> names;
  // With an empty filter get_subcommands returns every subcommand defined, in the order added;
  // without an argument it would return only those parsed, and none are yet.
  for (const CLI::App *command : app.get_subcommands({})) names.push_back(command->get_name());
  // An empty command line and one that begins with an option, such as --help, are left to CLI11.
  // "kivdict lokup x" stops here, with the list "lookup, info, check, dump, pack and diff".
  if (!first.empty() && first[0] != '-' &&
      std::find(names.begin(), names.end(), first) == names.end()) {
    err << "kivdict: unknown subcommand \"" << Utf8_Printable(first) << "\"; the subcommands are "
        << Enumeration(names) << '\n'
        << "kivdict: run \"kivdict --help\" for the usage\n";
    return kExitUsage;
  }

  // CLI11 also throws for --help and --version, as ParseErrors with exit code 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // Prints the help or version to out, or the failure message to err. Any nonzero code of
    // CLI11's own is then turned into kExitUsage, so that its numbers never become the tool's exit
    // status.
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitOk : kExitUsage;
  }

  if (lookupCommand->parsed()) return Command_Lookup(lookup, out, err);
  if (infoCommand->parsed()) {
    // "info a.kdd b.kdd" gives two patterns and is refused. The suggested pattern is built from
    // the first name alone.
    if (infoPatterns.size() > 1) {
      err << kProgram << "info takes one PATTERN, not " << infoPatterns.size()
          << " arguments: did the shell expand the pattern? Quote it, so that the shell leaves "
             "the wildcards to kivdict: '"
          << Utf8_Printable(Pattern_ForFilesLike(infoPatterns.front())) << "'\n";
      return kExitUsage;
    }
    // required() made the parse fail on an empty list, so front() exists here.
    info.pattern = infoPatterns.front();
    return Command_Info(info, out, err);
  }
  if (checkCommand->parsed()) return Command_Check(check, out, err);
  if (dumpCommand->parsed()) return Command_Dump(dump, out, err);
  if (packCommand->parsed()) return Command_Pack(pack, out, err);
  if (diffCommand->parsed()) {
    // Set before anything of diff can fail, since main reads it also when Command_Diff throws. A
    // command line that does not parse never gets here and leaves main's kExitFailure in place.
    outputFailure = kExitTrouble;
    if (diffNew.size() > 1) {
      // OLD is held apart from diffNew, hence the + 1: "diff a.kdd b.kdd c.kdd" has two entries in
      // diffNew and is reported as 3 arguments.
      err << kProgram << "diff takes two patterns, OLD and NEW, not " << diffNew.size() + 1
          << " arguments: did the shell expand them? Quote each, so that the shell leaves the "
             "wildcards to kivdict: '"
          << Utf8_Printable(Pattern_ForFilesLike(diff.oldPattern)) << "'\n";
      return kExitTrouble;
    }
    diff.newPattern = diffNew.front();
    return Command_Diff(diff, out, err);
  }
  // require_subcommand(1) keeps a successful parse from reaching this; a new subcommand without
  // its own branch above would end here.
  return kExitUsage;
}

}  // namespace

// Prepares the streams and arguments, runs the command, then settles the exit status in three
// steps: what Run returned or threw, whether standard output could be written and closed, and
// whether standard error could be written. A later step can turn success into failure but never
// the reverse.
int main(int argc, char **argv) {
  // These calls come before any output and before any thread starts: a stream mode or a default
  // stack size set later would miss what was already written or started.
  Os_PrepareStandardStreams();
  Os_PrepareThreads();
  Output_InstallSignalCleanup();
  // words owns the bytes that wordPointers refers to, so it has to stay unchanged until Run
  // returns. The pointers are taken only once the vector is complete.
  std::vector<std::string> words = Os_Arguments(argc, argv);
  std::vector<char *> wordPointers;
  for (std::string &word : words) wordPointers.push_back(word.data());
  // Ends the array with a null pointer, as argv is by convention; argc below is taken from words
  // and does not count it.
  wordPointers.push_back(nullptr);
  argc = static_cast<int>(words.size());
  argv = wordPointers.data();
  // Declared before out, so that the stream is destroyed before the buffer it writes through.
  FdOutput standardOutput(1);
  std::ostream out(&standardOutput);
  int exitCode = kExitFailure;
  // What a failure is worth: 1, but 2 for diff, whose 1 means "different".
  int failure = kExitFailure;
  // Nothing thrown by a command gets past this point, so the output checks below run in that case
  // too. bad_alloc is derived from std::exception and has to be caught first to get its own
  // message.
  try {
    exitCode = Run(argc, argv, out, std::cerr, failure);
  } catch (const std::bad_alloc &) {
    std::cerr << "kivdict: out of memory\n";
    exitCode = failure;
  } catch (const std::exception &e) {
    std::cerr << "kivdict: " << e.what() << '\n';
    exitCode = failure;
  }
  out.flush();
  // The stream itself records only that something failed; the errno for the message comes from the
  // buffer.
  int error = standardOutput.Flush() ? 0 : standardOutput.error();
  if (error == 0) {
    // Some file systems report a failed write only at close, so its result counts as well. It is
    // skipped after a failed flush, which keeps the first error.
    const int closeError = Os_Close(1);
    // EBADF means that descriptor 1 was not open, as when the tool is started with standard output
    // closed. With the flush fine, no output was lost, so it is not an error.
    if (closeError != EBADF) error = closeError;
  }
  if (error != 0) {
    std::cerr << "kivdict: cannot write standard output: " << Output_ErrorText(error) << '\n';
    // For most commands failure is kExitFailure, and only a success is changed: a usage error
    // stays 2. For diff it is kExitTrouble and replaces whatever came back, so that a 1 for
    // "different" becomes 2 when the differences could not be written.
    if (exitCode == kExitOk || failure != kExitFailure) exitCode = failure;
  }
  std::cerr.flush();
  // The state of std::cerr is sticky, so this catches a message lost at any time in the run, not
  // just in the flush. No message can be given for it; the exit status follows the same rule as
  // for standard output.
  if ((!std::cerr || std::fflush(stderr) != 0) && (exitCode == kExitOk || failure != kExitFailure)) {
    exitCode = failure;
  }
  return exitCode;
}
