// dump: a dictionary file back to its source. The file is loaded alone, as
// the library loads it, and diagnosed as check diagnoses it; a whole file is
// written as stored, a damaged one as what the library loads from it (the
// salvage), unless --strict refuses it. A file that fails to load writes
// nothing. As pack, dump replaces no file that it should not: not its own
// input, nor a file that is neither empty nor a source, unless told to.
#include <cstdint>
#include <memory>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/diagnosis.h"
#include "tools/file_output.h"
#include "tools/piece_worker.h"
#include "tools/progress.h"
#include "tools/salvage.h"
#include "tools/strict_reading.h"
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

  std::vector<std::string> salvageNotes;
  Progress progress(err, Progress::ErrorIsTerminal() && !options.quiet);
  const std::string shownName = Utf8_Printable(options.file);
  const SourceFormat sourceFormat = options.format.value_or(
      toFile ? SourceFormat_FromPath(options.output) : SourceFormat::kJsonLines);
  const std::string outputName =
      toFile ? Utf8_Printable(options.output) : std::string("standard output");

  std::unique_ptr<ReplacementFile> output;
  std::unique_ptr<SourceWriter> writer;
  std::uint64_t records = 0, entries = 0;
  const auto startWriting = [&]() -> bool {
    writer.reset();
    output.reset();
    if (toFile) {
      output = std::make_unique<ReplacementFile>();
      if (!output->Open(target, &problem)) return false;
    }
    std::ostream &stream = toFile ? output->stream() : out;
    writer = SourceWriter::For(sourceFormat, [&stream](std::string_view piece) {
      stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    records = entries = 0;
    return true;
  };
  // The texts of a strict reading are UTF-8 without a NUL.
  const auto textsChecked = [&] {
    writer->TextsAreChecked(true);
  };
  const auto write = [&](const DictSourceRecord &record) {
    writer->Record(record);
    ++records;
    entries += record.entries.size();
  };

  // The file is read strictly as the loader decrypts it. Into a file that
  // replaces OUTPUT only when complete, its records are written at once as
  // well: a damaged file's are then thrown away and its salvage written
  // instead. Standard output and devices take nothing that might be taken
  // back, so for them the reading only judges, and the file is read again
  // to be written.
  const bool writeWhileLoading = toFile && (!target.exists || target.regular) && startWriting();
  if (writeWhileLoading) textsChecked();
  StrictReading reading(
      [&](const StoredRecord &record, std::size_t) {
        if (!writeWhileLoading) return;
        writer->Stored(record);
        ++records;
        entries += record.entries.size();
      },
      [&](const DictSourceHeader &header) {
        if (writeWhileLoading) writer->Header(header);
      });
  // The writers need no count of the characters the host code page lacks.
  reading.CountHostCharacters(false);
  // The reading, and the writing with it, run beside the load.
  PieceWorker worker([&](std::string_view bytes) { reading.Add(bytes); },
                     !options.inlineReading);
  LoadTap tap;
  tap.plaintext = [&](const char *, std::uint64_t, std::string_view bytes) { worker.Add(bytes); };
  SystemDictionary dictionary;
  const FileLoad file = dictionary.LoadFile(
      options.file,
      [&](const char *, std::uint64_t position, std::uint64_t fileSize) {
        progress.Show(kProgram + std::string("loading ") + shownName + ":" +
                      Progress::Share(position, fileSize));
      },
      &tap);
  FileDiagnosis diagnosis = Diagnose_Load(file);
  dictionary.Release();  // dump writes from the file's bytes, not from the index
  worker.Wait();
  if (diagnosis.state == FileState::kFailed) {
    progress.Clear();
    TellFileDiagnosis(file, diagnosis, err);
    return kExitFailure;
  }

  const std::uint64_t size = file.detail.fileSize;
  const bool readWhole = size != UINT64_MAX && reading.size() == size - size % format::kBlockSize;
  std::optional<std::string> plaintext;
  if (readWhole) {
    Diagnose_ApplyContents(reading.Finish(), diagnosis);
  } else {
    // The loader stopped before the end: the file is read again.
    progress.Phase(kProgram + std::string("reading ") + shownName + " again, strictly");
    plaintext = ReadDecryptedBlocks(options.file, &problem);
    if (!plaintext) {
      progress.Clear();
      err << kProgram << problem << '\n';
      return kExitFailure;
    }
    Diagnose_Contents(*plaintext, diagnosis, [](const DictSourceRecord &, std::size_t) {});
  }
  const bool damaged = diagnosis.state != FileState::kWhole;
  if (damaged) {
    progress.Clear();
    TellFileDiagnosis(file, diagnosis, err);
    if (options.strict) {
      err << kProgram << "with --strict, dump writes nothing from a damaged file\n";
      return kExitFailure;
    }
  }
  const bool complete = writeWhileLoading && readWhole && !damaged;
  if (!complete) {
    if (!plaintext) {
      progress.Phase(kProgram + std::string("reading ") + shownName + " again");
      plaintext = ReadDecryptedBlocks(options.file, &problem);
      if (!plaintext) {
        progress.Clear();
        err << kProgram << problem << '\n';
        return kExitFailure;
      }
    }
    // A damaged file is written as what the library loads from it.
    SalvageResult salvage;
    if (damaged) salvage = Salvage_Read(*plaintext);
    if (!startWriting()) {
      progress.Clear();
      err << kProgram << "cannot write " << Quote(options.output) << ": " << problem << '\n';
      return kExitFailure;
    }
    progress.Phase(kProgram + std::string("writing ") + outputName);
    const auto writeShown = [&](const DictSourceRecord &record) {
      write(record);
      progress.Show(kProgram + std::string("writing ") + outputName + ": " +
                    Count(records, "record", "records"));
    };
    if (damaged) {
      plaintext.reset();
      writer->Header(salvage.source.header);
      for (const DictSourceRecord &record : salvage.source.records) writeShown(record);
      salvageNotes = std::move(salvage.notes);
    } else {
      textsChecked();
      DictSource_ParseEach(
          *plaintext, &kPackableText,
          [&](const DictSourceRecord &record, std::size_t) { writeShown(record); },
          [&](const DictSourceHeader &header) { writer->Header(header); });
      plaintext.reset();
    }
  }
  // The records are written; what is left is to finish the output.
  if (complete) progress.Phase(kProgram + std::string("writing ") + outputName);
  const SourceWriteResult written = writer->Finish();
  progress.Clear();
  if (toFile) {
    if (!output->Commit(&problem)) {
      err << kProgram << "cannot write " << Quote(options.output) << ": " << problem
          << (target.exists && target.regular && !output->oldFileRemoved()
                  ? "; the old file is left as it was"
                  : "") << '\n';
      return kExitFailure;
    }
    if (!output->ownershipNote().empty()) {
      err << kProgram << "note: " << output->ownershipNote() << '\n';
    }
  }
  for (const std::string &note : salvageNotes) {
    err << kProgram << "note: " << shownName << ": " << Utf8_Printable(note) << '\n';
  }
  for (const std::string &note : written.notes) {
    err << kProgram << "note: " << shownName << ": " << note << '\n';
  }
  if (damaged) {
    err << kProgram << "wrote what the library loads from " << Quote(options.file) << " to "
        << (toFile ? Quote(options.output) : std::string("standard output")) << ": "
        << Count(records, "record", "records") << ", "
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
