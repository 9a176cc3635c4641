// kivdict: looks words up in KivDict dictionary files, shows their resource
// information, and converts between dictionary files and their JSON Lines
// source.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/utf8.h"

namespace {

const char kExitCodes[] =
    "\nExit status: 0 when everything worked, 1 when a file, a word or the library failed,\n"
    "2 when the command line (or the pattern) is wrong.\n";

const char kPatternHelp[] =
    "Dictionary files: a directory followed by a file mask with * and ?, such as "
    "'data/*.kdd' (quoted, so that the shell leaves the wildcards alone)";

}  // namespace

int main(int argc, char **argv) {
  using namespace kivdict::tool;

  CLI::App app{"Looks words up in KivDict dictionary files and converts between dictionary "
               "files and their JSON Lines source.",
               "kivdict"};
  app.set_version_flag("--version", std::string("kivdict ") + KIVDICT_VERSION);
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
              "description, and which files loaded");
  infoCommand->add_option("PATTERN", info.pattern, kPatternHelp)->required();
  infoCommand->add_flag("--json", info.json, "Print one JSON object instead of a table");
  infoCommand->footer(kExitCodes);

  std::string dumpFile;
  CLI::App *dumpCommand = app.add_subcommand(
      "dump", "Decrypt one dictionary file and print its contents as JSON Lines source");
  dumpCommand->add_option("FILE", dumpFile, "A dictionary file (.kdd)")->required();
  dumpCommand->footer(kExitCodes);

  std::string packSource;
  std::string packOutput;
  CLI::App *packCommand = app.add_subcommand(
      "pack", "Write a dictionary file from JSON Lines source, encrypted with the key this "
              "build was configured with");
  packCommand->add_option("SOURCE", packSource, "JSON Lines source (.jsonl)")->required();
  packCommand->add_option("OUTPUT", packOutput, "The dictionary file to write (.kdd)")
      ->required();
  packCommand->footer(kExitCodes);

  // Without this, a mistyped subcommand is only "A subcommand is required".
  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && first[0] != '-' && first != "lookup" && first != "info" &&
      first != "dump" && first != "pack") {
    std::cerr << "kivdict: unknown subcommand \"" << Utf8_Printable(first)
              << "\"; the subcommands are lookup, info, dump and pack\n"
              << "Run with --help for more information.\n";
    return kExitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    if (lookupCommand->parsed()) return Command_Lookup(lookup, std::cout, std::cerr);
    if (infoCommand->parsed()) return Command_Info(info, std::cout, std::cerr);
    if (dumpCommand->parsed()) return Command_Dump(dumpFile, std::cout, std::cerr);
    if (packCommand->parsed()) return Command_Pack(packSource, packOutput, std::cout, std::cerr);
  } catch (const std::bad_alloc &) {
    std::cerr << "kivdict: out of memory\n";
    return kExitFailure;
  } catch (const std::exception &e) {
    std::cerr << "kivdict: " << e.what() << '\n';
    return kExitFailure;
  }
  return kExitUsage;
}
