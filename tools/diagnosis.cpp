// The diagnosis of one file from what the loader told its observer.
#include "tools/diagnosis.h"

#include <cstring>
#include <string_view>

#include "source/dict_source.h"
#include "tools/command_support.h"
#include "tools/host_text.h"
#include "tools/os.h"
#include "tools/source_warnings.h"
#include "tools/status_text.h"
#include "tools/utf8.h"
#include "tools/wording.h"

namespace kivdict::tool {
namespace {

// Turns the loader's report of one file into a state and into sentences that say why.
// Diagnose_Load comes first: it marks a file failed with a single main reason, or collects the
// losses of a loaded one and calls it damaged if there are any. Diagnose_ApplyContents can then
// add what the checksum and the strict parser found to the same diagnosis. Problems explain the
// state; details only add to them. The JSON functions put the same findings into objects. This
// constant is the file size that stands for "not known", and it must be ruled out before any
// arithmetic on the size.
constexpr std::uint64_t kUnknownSize = UINT64_MAX;

// What kind of file system object path is, for "not a regular file".
std::string KindOf(const std::string &path) {
  switch (Os_StatusOfPath(path, true).kind) {
    case OsFileKind::kDirectory: return "a directory";
    case OsFileKind::kFifo: return "a FIFO";
    case OsFileKind::kSocket: return "a socket";
    case OsFileKind::kDevice: return "a device";
    default: return "not a regular file";
  }
}

bool IsDanglingLink(const std::string &path) {
  // The flag says whether links are followed: looked at itself the path is a link, and followed it
  // leads to nothing.
  return Os_StatusOfPath(path, false).kind == OsFileKind::kLink &&
         Os_StatusOfPath(path, true).kind == OsFileKind::kMissing;
}

// Why the first block did not decrypt to a header: what the raw bytes look
// like, and whose key they would come from. A file that kivdict packed
// begins with its key's fingerprint, so a file that begins with this key's
// has a damaged first block; any other may be of another key as well.
std::string WrongMagic(const FileLoad &file) {
  // Reads the raw, still encrypted start of the file again, because the checks below compare it
  // with what unencrypted files begin with.
  const std::string first = ReadFirstBytes(file.path, format::kBlockSize);
  const std::string_view magic(reinterpret_cast<const char *>(format::kMagic), format::kMagicSize);
  const std::string notHeader = "its first block does not decrypt to a dictionary header";
  // The magic in the raw bytes can be seen without any key, so this certain case comes before the
  // guesses.
  if (first.compare(0, magic.size(), magic) == 0) {
    return "it is not a dictionary file of this key: it is a dictionary plaintext that was "
           "never encrypted";
  }
  // Only one block is at hand, so a character may be cut at its end. In 16 bytes that start with
  // {"headword": " there is room for 2 bytes of a 3-byte character, and StartsLikeSource accepts
  // that.
  if (StartsLikeSource(first)) {
    return "it is not a dictionary file of this key: it looks like a source (JSON Lines or "
           "CSV) for pack";
  }
  const std::string ours = DictSource_KeyFingerprint();
  const std::string theirs = DictSource_FileFingerprint(first);
  // The test for empty keeps two missing fingerprints from counting as equal, which would blame a
  // damaged header without any evidence.
  if (!theirs.empty() && theirs == ours) {
    return "its header is damaged: " + notHeader + ", though it begins with this key's "
           "fingerprint (" + ours + "), as every file that kivdict packs with this key does";
  }
  std::string text = "its header is damaged, or it was encrypted with another key: " + notHeader;
  // Here theirs differs from ours. It is given only as a possibility, since the first bytes of a
  // file that kivdict did not pack mean nothing as a fingerprint.
  if (!theirs.empty()) {
    text += " (if kivdict packed it with another key, that key's fingerprint is " + theirs +
            "; this tool's is " + ours + ")";
  }
  return text;
}

std::string FailureReason(const FileLoad &file) {
  const DictLoadReport &report = file.detail;
  switch (report.failure) {
    case DictLoadFailure::kPathTooLong:
      return "its path is longer than 259 bytes, which the library cannot open";
    case DictLoadFailure::kCipher: return "the cipher could not be registered";
    case DictLoadFailure::kOpen:
      // Checked first because the system's error text would only say that the file is missing,
      // although the link itself can be seen in its directory.
      if (IsDanglingLink(file.path)) return "it is a symbolic link to a file that does not exist";
      return std::string("it cannot be opened: ") + std::strerror(report.systemError);
    case DictLoadFailure::kNotRegular: return "it is not a regular file but " + KindOf(file.path);
    case DictLoadFailure::kNoMemory: return "memory ran out while loading it";
    case DictLoadFailure::kHeaderTruncated:
      // One failure code covers three cases, told apart by size: 0 bytes is empty, 1 to 15 is less
      // than a block, and from 16 on the header itself is cut. An unknown size, being the largest
      // value, takes the last one.
      if (report.fileSize == 0) return "it is empty";
      if (report.fileSize < format::kBlockSize) {
        return "it is shorter than one 16-byte block (" + Count(report.fileSize, "byte", "bytes") +
               ")";
      }
      return "its header is cut short: the file ends inside it, or a header text runs past "
             "the end";
    case DictLoadFailure::kBadMagic: return WrongMagic(file);
    case DictLoadFailure::kBadVersion:
      return "its header gives format version " + std::to_string(report.version) +
             "; the library reads versions 1 and 2";
    case DictLoadFailure::kReadError:
      return std::string("it cannot be read: ") + std::strerror(report.systemError) +
             " (at byte " + std::to_string(report.endOffset) + ")";
    case DictLoadFailure::kNone: break;
  }
  // Reached when the loader gave no particular failure; the status is then all there is to tell.
  return Status_Describe(file.status);
}

std::string EndReason(const DictLoadReport &report, std::uint64_t bytesBehind) {
  switch (report.end) {
    case DictRecordsEnd::kTruncated:
      // Tells a few stray bytes from a record that was begun. With 50 bytes in the file, 48 are in
      // whole blocks; if the records end at 46, bytesBehind is 2 and the bytes are called stray.
      if (bytesBehind < 4) {
        return std::string("behind the last record ") + Plural(bytesBehind, "stands ", "stand ") +
               Count(bytesBehind, "byte that is", "bytes that are") +
               " neither a record nor the zero padding (stray bytes, or a record cut short)";
      }
      return "the file ends inside the record or entry that starts there: it is cut short";
    case DictRecordsEnd::kHeadwordTooLong:
      return "a headword length larger than what the file has left (the file is cut short, "
             "or the length is damaged)";
    case DictRecordsEnd::kNoMemory: return "memory ran out";
    case DictRecordsEnd::kReadError:
      return std::string("the system reports a read error (") +
             std::strerror(report.systemError) + ")";
    case DictRecordsEnd::kEnd: break;
  }
  // For kEnd there is nothing to explain; Diagnose_Load asks for a reason only when the end is
  // another one.
  return "";
}

}  // namespace

// Given to both strict parsers in Diagnose_Contents, so the rule is the same whether or not the
// records are visited. The second member completes the parser's message.
const DictSourceTextRule kPackableText = {&Utf8_FirstBadByte, "is not valid UTF-8"};

std::string Diagnose_StrictFault(const DictSourceParseResult &parsed) {
  std::string text = "strict reading stops at byte " + std::to_string(parsed.errorOffset);
  // Records and entries count from 1, and 0 means that the fault lies outside them. Record 3 with
  // entry 2 reads "in record 3, entry 2", with the headword between them if it is known; record 0
  // is the header.
  if (parsed.errorRecord == 0) {
    text += ", in the header";
  } else {
    text += ", in record " + std::to_string(parsed.errorRecord);
    if (!parsed.errorHeadword.empty()) text += " (" + Quote(parsed.errorHeadword) + ")";
    if (parsed.errorEntry != 0) text += ", entry " + std::to_string(parsed.errorEntry);
  }
  text += ": " + parsed.error;
  if (parsed.errorText) {
    // The stored text goes through the host's form before it becomes UTF-8, so the message shows
    // the text as the library holds it, not the raw bytes.
    const std::string host = HostText_FromStored(*parsed.errorText);
    text += "; the library keeps it as " + Quote(HostText_ToUtf8(host.data(), host.size()));
  }
  return text;
}

// Writes the same keys each time; a record or entry of 0 has the meaning it has in
// Diagnose_StrictFault.
nlohmann::ordered_json StrictFault_ToJson(const DictSourceParseResult &parsed) {
  nlohmann::ordered_json object;
  object["offset"] = parsed.errorOffset;
  object["record"] = parsed.errorRecord;
  object["entry"] = parsed.errorEntry;
  object["field"] = parsed.errorField;
  object["headword"] = parsed.errorHeadword;
  object["error"] = parsed.error;
  return object;
}

ContentsCheck Diagnose_Contents(std::string_view plaintext, FileDiagnosis &diagnosis,
                                const DictSourceRecordVisitor &visit,
                                const std::function<void(const DictSourceHeader &)> &header) {
  ContentsCheck check;
  // The seal is checked apart from the parse, so changed bytes are noticed even when they still
  // parse.
  check.seal = DictSource_CheckSeal(plaintext);
  // With visit the records are handed over one by one and header is passed on as well; without it,
  // header is not called.
  check.parsed = visit ? DictSource_ParseEach(plaintext, &kPackableText, visit, header)
                       : DictSource_Parse(plaintext, &kPackableText);
  Diagnose_ApplyContents(check, diagnosis);
  return check;
}

void Diagnose_ApplyContents(const ContentsCheck &check, FileDiagnosis &diagnosis) {
  // Must stay ahead of the parse result: it changes the state, on which the choice between problem
  // and detail below depends.
  if (check.seal == DictSourceSeal::kBroken) {
    diagnosis.state = FileState::kDamaged;
    diagnosis.problems.push_back(
        "its contents are not what kivdict packed: the checksum in its header does not match "
        "them, so bytes were changed after it was written");
  }
  if (!check.parsed.ok) {
    // The fault is the reason for the damage only when nothing else is known. After a broken
    // checksum, or losses that Diagnose_Load found, it goes to the details, so one cause is not
    // told as two problems.
    if (diagnosis.state == FileState::kWhole) {
      diagnosis.state = FileState::kDamaged;
      diagnosis.problems.push_back(Diagnose_StrictFault(check.parsed));
    } else {
      diagnosis.details.push_back(Diagnose_StrictFault(check.parsed));
    }
  }
}

const char *FileState_Name(FileState state) {
  switch (state) {
    case FileState::kWhole: return "whole";
    case FileState::kDamaged: return "damaged";
    case FileState::kFailed: return "failed";
  }
  return "";
}

FileDiagnosis Diagnose_Load(const FileLoad &file) {
  FileDiagnosis diagnosis;
  const DictLoadReport &report = file.detail;
  const bool sizeKnown = report.fileSize != kUnknownSize;
  // Only whole blocks can be decrypted, so offsets in the plaintext are compared with this and not
  // with the file size: 100 bytes give 96. An unknown size gives 0.
  const std::uint64_t wholeBlocks =
      sizeKnown ? report.fileSize - report.fileSize % format::kBlockSize : 0;
  std::string oddSize;
  // Files under one block are left out because FailureReason already says that they are too short.
  // For 100 bytes, odd is 4 and the message names the last 4 bytes.
  if (sizeKnown && report.fileSize % format::kBlockSize != 0 &&
      report.fileSize >= format::kBlockSize) {
    const std::uint64_t odd = report.fileSize % format::kBlockSize;
    oddSize = "its size (" + Count(report.fileSize, "byte", "bytes") +
              ") is not a whole number of 16-byte blocks: " +
              (odd == 1 ? std::string("its last byte cannot be decrypted")
                        : "its last " + std::to_string(odd) + " bytes cannot be decrypted");
  }

  // A failed file ends here: the counts below describe loaded contents and stay as they were
  // initialised. The odd size is added since it may hint at the cause, such as a file cut short.
  if (file.status != KIVDICT_OK) {
    diagnosis.state = FileState::kFailed;
    diagnosis.problems.push_back(FailureReason(file));
    if (!oddSize.empty()) diagnosis.problems.push_back(oddSize);
    return diagnosis;
  }

  diagnosis.records = report.records;
  diagnosis.entries = report.entries;
  diagnosis.newHeadwords = report.newHeadwords;
  diagnosis.loadedBytes = report.endOffset;
  if (report.end != DictRecordsEnd::kEnd) {
    // The comparison keeps the unsigned subtraction from wrapping, for example when the size is
    // unknown and wholeBlocks is 0. With 96 bytes in whole blocks and an end at 40, 56 are behind.
    diagnosis.bytesBehind = wholeBlocks > report.endOffset ? wholeBlocks - report.endOffset : 0;
    diagnosis.problems.push_back(
        "loading stops at byte " + std::to_string(report.endOffset) + ": " +
        EndReason(report, diagnosis.bytesBehind) + "; the library loads " + Count(report.records, "record", "records") +
        " with " + Count(report.entries, "entry", "entries") + " from the bytes before it, and " +
        Count(diagnosis.bytesBehind, "byte", "bytes") + " behind it are not loaded");
  }
  // Enough by itself to make a loaded file damaged, even if its records ended properly.
  if (!oddSize.empty()) diagnosis.problems.push_back(oddSize);
  if (report.droppedEntries > 0) {
    diagnosis.problems.push_back(
        (report.droppedEntries == 1
             ? std::string("1 entry is dropped: its texts need more bytes than its text-area size")
             : std::to_string(report.droppedEntries) +
                   " entries are dropped: their texts need more bytes than their text-area "
                   "size"));
    // The count above comes from the loader's report and these lines from the observer's list, one
    // for each entry it holds.
    for (const DroppedEntry &entry : file.dropped) {
      diagnosis.details.push_back("entry at byte " + std::to_string(entry.offset) +
                                  " of headword \"" + Utf8_Printable(entry.headword) +
                                  "\": its texts need " + std::to_string(entry.textsNeed) +
                                  " bytes, its text-area size is " +
                                  std::to_string(entry.textAreaSize));
    }
  }
  if (report.recordsNotIndexed > 0) {
    diagnosis.problems.push_back(Count(report.recordsNotIndexed, "record is", "records are") +
                                 " not in the index: memory ran out");
  }
  // Has to come after the last push_back to problems, because the state follows from whether there
  // are any. A file without problems keeps the state it started with.
  if (!diagnosis.problems.empty()) diagnosis.state = FileState::kDamaged;
  return diagnosis;
}

nlohmann::ordered_json Diagnosis_ToJson(const FileLoad &file, const FileDiagnosis &diagnosis) {
  nlohmann::ordered_json object;
  object["path"] = file.path;
  object["state"] = FileState_Name(diagnosis.state);
  object["status"] = file.status;
  object["status_name"] = Status_Text(file.status).name;
  object["problems"] = diagnosis.problems;
  // Left out when unknown, so that a reader of the JSON does not take the marker value for a size.
  if (file.detail.fileSize != kUnknownSize) object["file_size"] = file.detail.fileSize;
  if (diagnosis.state == FileState::kFailed) {
    object["resource_merged"] = file.detail.resourceMerged;
  }
  // A read error can make the load fail or can end the records of a file that did load. Only in
  // these two cases is systemError reported here as the errno of a read.
  if (file.detail.failure == DictLoadFailure::kReadError ||
      (file.status == KIVDICT_OK && file.detail.end == DictRecordsEnd::kReadError)) {
    object["read_error"] = {{"errno", file.detail.systemError},
                            {"text", std::strerror(file.detail.systemError)}};
  }
  // A failed file has no such counts, so the keys are absent rather than zero, which could be
  // mistaken for an empty dictionary.
  if (diagnosis.state != FileState::kFailed) {
    object["version"] = file.detail.version;
    object["records"] = diagnosis.records;
    object["entries"] = diagnosis.entries;
    object["new_headwords"] = diagnosis.newHeadwords;
    object["loaded_bytes"] = diagnosis.loadedBytes;
    object["bytes_behind"] = diagnosis.bytesBehind;
    // Written even when nothing was dropped, so a reader finds an empty array and not a missing
    // key.
    nlohmann::ordered_json dropped = nlohmann::ordered_json::array();
    for (const DroppedEntry &entry : file.dropped) {
      dropped.push_back({{"offset", entry.offset},
                         {"headword", entry.headword},
                         {"text_area_size", entry.textAreaSize},
                         {"texts_need", entry.textsNeed}});
    }
    object["dropped_entries"] = dropped;
  }
  return object;
}

}  // namespace kivdict::tool
