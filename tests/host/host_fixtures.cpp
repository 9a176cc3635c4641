// Writes the dictionary files that the Windows host program loads, with the
// project's own writer and the configured file key:
//   kivdict_host_fixtures DIRECTORY
// B.kdd, a.kdd and c.kdd are good files (byte-wise their names sort B, a, c,
// which a case-insensitive order would not); d.kdd has a wrong magic;
// notes.txt does not match the host's pattern.
// kivdict_host.c checks the results against exactly this content, so the two
// files change together.
#include <cstdio>
#include <filesystem>
#include <string>

#include "source/dict_source.h"

namespace {

using kivdict::DictSource;
using kivdict::DictSourceEntry;
using kivdict::DictSourceRecord;

DictSourceEntry Entry(std::uint32_t num0, std::string text1) {
  DictSourceEntry entry;
  entry.num0 = num0;
  entry.text1 = std::move(text1);
  return entry;
}

// Every field set, texts that need escaping and conversion among them.
DictSourceEntry FullEntry() {
  DictSourceEntry entry = Entry(1, "das Haus");
  entry.num2 = 0x00012345;
  entry.text3 = "Hau";
  entry.text4 = "a'|'b";
  entry.text5 = "n";
  entry.text6 = "H\xC3\xA4user";  // Häuser
  entry.text7 = "x'|'y";
  entry.text8 = "s8";
  entry.num9 = 0x00010009;
  entry.text10 = "t10";
  entry.num11 = 11;
  entry.num12 = 0x0003000C;
  entry.num13 = 13;
  entry.text14 = "Geb\xC3\xA4ude";  // Gebäude
  return entry;
}

DictSourceRecord Record(std::string headword, std::vector<DictSourceEntry> entries) {
  DictSourceRecord record;
  record.headword = std::move(headword);
  record.entries = std::move(entries);
  return record;
}

bool Write(const std::filesystem::path &directory, const char *name, const DictSource &source) {
  const std::string path = (directory / name).string();
  if (!kivdict::DictSource_WriteFile(path, source)) {
    std::fprintf(stderr, "kivdict_host_fixtures: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kivdict_host_fixtures DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path directory(argv[1]);
  std::error_code error;
  std::filesystem::remove_all(directory, error);
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::fprintf(stderr, "kivdict_host_fixtures: cannot create %s\n", argv[1]);
    return 1;
  }

  DictSource basis;
  basis.header.version = 2;
  basis.header.number = 5;
  basis.header.name = "Basis";
  basis.header.description = "Grundwortschatz";
  basis.records.push_back(Record("Haus", {FullEntry(), Entry(2, "Haus (2)")}));
  basis.records.push_back(Record("B\xC3\xA4r", {Entry(3, "der B\xC3\xA4r")}));  // Bär

  DictSource extra;
  extra.header.version = 2;
  extra.header.number = 9;
  extra.header.name = "Erg\xC3\xA4nzung";  // Ergänzung; no description
  extra.records.push_back(Record("Haus", {Entry(4, "Haus aus a")}));
  extra.records.push_back(Record("\xC3\x96l", {Entry(5, "das \xC3\x96l")}));  // Öl

  DictSource plain;  // version 1: no resource information
  plain.records.push_back(Record("Zug", {Entry(6, "der Zug")}));

  DictSource broken;
  broken.header.magic = std::string("Xdbd\0", 5);
  broken.records.push_back(Record("Kaputt", {Entry(7, "nie geladen")}));

  const bool written = Write(directory, "B.kdd", basis) && Write(directory, "a.kdd", extra) &&
                       Write(directory, "c.kdd", plain) && Write(directory, "d.kdd", broken);
  if (!written) {
    return 1;
  }
  std::FILE *notes = std::fopen((directory / "notes.txt").string().c_str(), "wb");
  if (notes == nullptr) {
    std::fprintf(stderr, "kivdict_host_fixtures: cannot write notes.txt\n");
    return 1;
  }
  std::fputs("not a dictionary file\n", notes);
  std::fclose(notes);
  return 0;
}
