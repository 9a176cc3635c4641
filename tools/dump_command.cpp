// dump: a dictionary file back to its source. The file is loaded alone, as
// the library loads it, and diagnosed as check diagnoses it; a whole file is
// written as stored, a damaged one as what the library loads from it (the
// salvage), unless --strict refuses it. A file that fails to load writes
// nothing. As pack, dump replaces no file that it should not: not its own
// input, nor a file that is neither empty nor a source, unless told to.
#include <cstdint>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/diagnosis.h"
#include "tools/file_output.h"
#include "tools/progress.h"
#include "tools/salvage.h"
#include "tools/source_format.h"
#include "tools/utf8.h"
#include "tools/wording.h"

namespace kivdict::tool {
namespace {

// Refuses an OUTPUT that dump must not replace; false with a message on err.
bool MayReplace(const DumpOptions &options, const OutputTarget &target, std::ostream &err) {
  if (target.identity.Same(File_IdentityOfPath(options.file))) {
    err << kProgram << "FILE and OUTPUT are the same file (" << Quote(options.output)
        << "); dump would replace the dictionary file, so it writes nothing\n";
    return false;
  }
  // As pack: an existing file that is neither empty nor a source is
  // replaced only with --force.
  if (!target.exists || !target.regular || target.size == 0 || options.force) return true;
  const std::string first = ReadFirstBytes(target.resolved, kSourceProbeSize);
  if (IsDictionaryOfThisKey(first)) {
    err << kProgram << Quote(options.output)
        << " is a dictionary file, so dump does not replace it with source (dump FILE "
           "OUTPUT: are they swapped?); use --force to replace it all the same\n";
    return false;
  }
  if (!StartsLikeSource(first)) {
    err << kProgram << Quote(options.output)
        << " exists and is not a source (JSON Lines, CSV or TSV), so dump does not "
           "replace it; use --force to replace it all the same\n";
    return false;
  }
  return true;
}

std::uint64_t EntryCount(const DictSource &source) {
  std::uint64_t entries = 0;
  for (const DictSourceRecord &record : source.records) entries += record.entries.size();
  return entries;
}

}  // namespace

int Command_Dump(const DumpOptions &options, std::ostream &out, std::ostream &err) {
  const FileIdentity input = File_IdentityOfPath(options.file);
  if (StandardOutput_IsInput(input, Quote(options.file), "dump", err)) return kExitFailure;
  const bool toFile = options.output != "-";
  OutputTarget target;
  std::string problem;
  if (toFile) {
    if (!OutputTarget_Inspect(options.output, &target, &problem)) {
      err << kProgram << "cannot write " << Quote(options.output) << ": " << problem << '\n';
      return kExitFailure;
    }
    if (!MayReplace(options, target, err)) return kExitFailure;
  }

  Progress progress(err, Progress::ErrorIsTerminal() && !options.quiet);
  const std::string shownName = Utf8_Printable(options.file);
  SystemDictionary dictionary;
  const FileLoad file = dictionary.LoadFile(
      options.file, [&](const char *, std::uint64_t position, std::uint64_t fileSize) {
        progress.Show(kProgram + std::string("loading ") + shownName + ":" +
                      Progress::Share(position, fileSize));
      });
  FileDiagnosis diagnosis = Diagnose_Load(file);
  dictionary.Release();  // dump writes from the file's bytes, not from the index
  if (diagnosis.state == FileState::kFailed) {
    progress.Clear();
    TellFileDiagnosis(file, diagnosis, err);
    return kExitFailure;
  }

  progress.Phase(kProgram + std::string("reading ") + shownName + " again, strictly");
  std::optional<std::string> plaintext = ReadDecryptedBlocks(options.file, &problem);
  if (!plaintext) {
    progress.Clear();
    err << kProgram << problem << '\n';
    return kExitFailure;
  }
  ContentsCheck contents = Diagnose_Contents(*plaintext, diagnosis);
  const bool damaged = diagnosis.state != FileState::kWhole;
  if (damaged) {
    progress.Clear();
    TellFileDiagnosis(file, diagnosis, err);
    if (options.strict) {
      err << kProgram << "with --strict, dump writes nothing from a damaged file\n";
      return kExitFailure;
    }
  }

  // A damaged file is written as what the library loads from it.
  SalvageResult salvage;
  if (damaged) salvage = Salvage_Read(*plaintext);
  plaintext.reset();
  const DictSource &source = damaged ? salvage.source : contents.parsed.source;
  const SourceFormat format = options.format.value_or(
      toFile ? SourceFormat_FromPath(options.output) : SourceFormat::kJsonLines);
  progress.Phase(kProgram + std::string("writing ") +
                 (toFile ? Utf8_Printable(options.output) : std::string("standard output")));
  const SourceWriteResult written = Source_Write(source, format);
  progress.Clear();

  if (toFile) {
    ReplacementFile output;
    if (!output.Open(target, &problem)) {
      err << kProgram << "cannot write " << Quote(options.output) << ": " << problem << '\n';
      return kExitFailure;
    }
    output.stream() << written.text;
    if (!output.Commit(&problem)) {
      err << kProgram << "cannot write " << Quote(options.output) << ": " << problem
          << (target.exists && target.regular ? "; the old file is left as it was" : "") << '\n';
      return kExitFailure;
    }
    if (!output.ownershipNote().empty()) {
      err << kProgram << "note: " << output.ownershipNote() << '\n';
    }
  } else {
    out << written.text;
  }
  for (const std::string &note : salvage.notes) {
    err << kProgram << "note: " << shownName << ": " << Utf8_Printable(note) << '\n';
  }
  for (const std::string &note : written.notes) {
    err << kProgram << "note: " << shownName << ": " << note << '\n';
  }
  if (damaged) {
    const std::uint64_t entries = EntryCount(source);
    err << kProgram << "wrote what the library loads from " << Quote(options.file) << " to "
        << (toFile ? Quote(options.output) : std::string("standard output")) << ": "
        << Count(source.records.size(), "record", "records") << ", "
        << Count(entries, "entry", "entries")
        << "; the rest of the file is not in it (with --strict, dump writes nothing from a "
           "damaged file)\n";
    return kExitFailure;
  }
  if (!written.faithful) {
    err << kProgram << Quote(options.file)
        << ": some texts cannot be written as they are stored (see above)\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace kivdict::tool
