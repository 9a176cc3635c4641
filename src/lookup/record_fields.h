// The fields of a StemSourceRecord, described once: their order, what each
// holds and how the lookup fills it from an entry. The lookup's fill is
// generated from KIVDICT_RECORD_FIELDS, and the tool's warnings and views
// walk kRecordFields, so that a field's size, its escaping and the entry
// slot it comes from stand in this one place (the sizes themselves are the
// public header's).
//
// The rules the lookup keeps for each kind of field:
//   NUMBER(name)    the entry's 32-bit number, whole
//   SHORT(name)     the low 16 bits of the entry's number
//   HEADWORD(name)  the headword record's text, as a TEXT
//   TEXT(name)      the entry's text: cut to S - 2 bytes for a field of S
//                   bytes and zero-filled to the field's end; an absent text
//                   writes only the first byte
//   ESCAPED(name)   a TEXT whose "'|'" are then written as "'||'" when the
//                   whole result fits the field with its terminator
//   ZERO(name)      always 0
// Each takes the name that the record field and its entry slot share.
// gap467, gap1238 and spare are not listed: nothing writes them.
#pragma once

#include <cstddef>

#include "kivdict/kivdict.h"

// The fields in record order.
#define KIVDICT_RECORD_FIELDS(NUMBER, SHORT, HEADWORD, TEXT, ESCAPED, ZERO)                 \
  NUMBER(num0) HEADWORD(headword) TEXT(text1) TEXT(text14) SHORT(num2) TEXT(text3)          \
  ESCAPED(text4) TEXT(text5) ESCAPED(text6) ESCAPED(text7) TEXT(text8) SHORT(num9)          \
  ZERO(reserved1) ZERO(reserved2) SHORT(num12) ZERO(reserved3)

namespace kivdict {

enum class RecordFieldKind { kNumber, kShortNumber, kText, kZero };

// Where a field's value comes from.
enum class RecordFieldSlot {
  kEntry,     // the entry's member of the field's name
  kHeadword,  // the headword record's headword
  kNone,      // nothing: the field is always 0
};

struct RecordField {
  const char *name;
  RecordFieldKind kind;
  std::size_t offset;  // in StemSourceRecord
  std::size_t size;    // bytes
  bool escaped;        // text only: "'|'" escaped within the field
  RecordFieldSlot slot;
  std::size_t entryOffset;  // slot kEntry: the member's offset in StemSourceEntry
};

// What of a text field of size bytes the record keeps: its last two bytes
// are never text.
constexpr std::size_t RecordField_TextRoom(std::size_t size) { return size - 2; }

#define KIVDICT_RECORD_ROW(name, kind, escaped, slot, entryOffset)                              \
  RecordField{#name, RecordFieldKind::kind, offsetof(StemSourceRecord, name),                   \
              sizeof(StemSourceRecord::name), escaped, RecordFieldSlot::slot, entryOffset},
#define KIVDICT_RECORD_NUMBER(name) \
  KIVDICT_RECORD_ROW(name, kNumber, false, kEntry, offsetof(StemSourceEntry, name))
#define KIVDICT_RECORD_SHORT(name) \
  KIVDICT_RECORD_ROW(name, kShortNumber, false, kEntry, offsetof(StemSourceEntry, name))
#define KIVDICT_RECORD_HEADWORD(name) KIVDICT_RECORD_ROW(name, kText, false, kHeadword, 0)
#define KIVDICT_RECORD_TEXT(name) \
  KIVDICT_RECORD_ROW(name, kText, false, kEntry, offsetof(StemSourceEntry, name))
#define KIVDICT_RECORD_ESCAPED(name) \
  KIVDICT_RECORD_ROW(name, kText, true, kEntry, offsetof(StemSourceEntry, name))
#define KIVDICT_RECORD_ZERO(name) KIVDICT_RECORD_ROW(name, kZero, false, kNone, 0)

inline constexpr RecordField kRecordFields[] = {
    KIVDICT_RECORD_FIELDS(KIVDICT_RECORD_NUMBER, KIVDICT_RECORD_SHORT, KIVDICT_RECORD_HEADWORD,
                          KIVDICT_RECORD_TEXT, KIVDICT_RECORD_ESCAPED, KIVDICT_RECORD_ZERO)};

#undef KIVDICT_RECORD_ROW
#undef KIVDICT_RECORD_NUMBER
#undef KIVDICT_RECORD_SHORT
#undef KIVDICT_RECORD_HEADWORD
#undef KIVDICT_RECORD_TEXT
#undef KIVDICT_RECORD_ESCAPED
#undef KIVDICT_RECORD_ZERO

// The field of that name; null when there is none.
constexpr const RecordField *RecordField_Find(const char *name) {
  for (const RecordField &field : kRecordFields) {
    const char *a = field.name;
    const char *b = name;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return &field;
  }
  return nullptr;
}

namespace record_fields_detail {

// The kinds hold the widths the header gives the fields, the rows stand in
// record order without overlap, and with the three gaps they cover the whole
// record: no field is missing.
constexpr bool RowsCoverTheRecord() {
  std::size_t end = 0;
  std::size_t bytes = 0;
  for (const RecordField &field : kRecordFields) {
    const bool number =
        field.kind == RecordFieldKind::kNumber || field.kind == RecordFieldKind::kZero;
    if (number && field.size != 4) return false;
    if (field.kind == RecordFieldKind::kShortNumber && field.size != 2) return false;
    if (field.kind == RecordFieldKind::kText && field.size < 2) return false;
    if (field.escaped && field.kind != RecordFieldKind::kText) return false;
    if (field.offset < end) return false;
    end = field.offset + field.size;
    bytes += field.size;
  }
  return bytes + sizeof(StemSourceRecord::gap467) + sizeof(StemSourceRecord::gap1238) +
             sizeof(StemSourceRecord::spare) ==
         sizeof(StemSourceRecord);
}
static_assert(RowsCoverTheRecord());

}  // namespace record_fields_detail

}  // namespace kivdict
