"""The values that cross the Python side: lookup results, entries of a host's
own dictionaries and the resource information, and the one-step unpacking of
a StemSourceRecord array into Records."""

from __future__ import annotations

import codecs
import dataclasses
import re
import struct
from typing import Any, List, Optional, Union

from . import abi, codec


@dataclasses.dataclass(frozen=True)
class Record:
    """One result of a lookup: the thirteen fields of a StemSourceRecord.

    Texts are decoded from the host code page; an absent text and an empty
    one both come back as "". num2, num9 and num12 are the low 16 bits of the
    entry's numbers, as the record carries them."""

    num0: int
    headword: str
    text1: str
    text14: str
    num2: int
    text3: str
    text4: str
    text5: str
    text6: str
    text7: str
    text8: str
    num9: int
    num12: int

    @classmethod
    def from_struct(cls, record: abi.StemSourceRecord) -> Record:
        """From an abi.StemSourceRecord; a text field ends at its first zero."""
        values = {}
        for name in RECORD_FIELDS:
            value = getattr(record, name)
            if isinstance(value, bytes):
                value = codec.decode(value)[0]
            values[name] = value
        return cls(**values)


# The names that from_struct reads from a StemSourceRecord: the fields of Record.
RECORD_FIELDS = tuple(field.name for field in dataclasses.fields(Record))


def _record_layout() -> tuple[re.Pattern[bytes], struct.Struct, tuple[str, ...], tuple[str, ...]]:
    """A pattern that captures a record's texts and a Struct that reads its
    numbers, both from the header's offsets, which is what lets unpack_records
    read a record in two C calls instead of thirteen attribute reads."""
    pattern = []
    numbers = "="  # native byte order, standard sizes: the header's fields
    position = 0
    text_names, number_names = [], []
    for name, _ in abi.StemSourceRecord._fields_:
        field = getattr(abi.StemSourceRecord, name)
        is_text = name in RECORD_FIELDS and not name.startswith("num")
        # The lookup zero-fills every text field behind its text, so the run
        # of non-zero bytes at a field's start never leaves the field.
        pattern.append("%s.{%d}" % ("(?=([^\\0]*))" if is_text else "", field.size))
        if is_text:
            text_names.append(name)
        elif name in RECORD_FIELDS:
            numbers += "%dx%s" % (field.offset - position, {2: "H", 4: "I"}[field.size])
            position = field.offset + field.size
            number_names.append(name)
    numbers += "%dx" % (_RECORD_SIZE - position)
    return (re.compile("".join(pattern).encode("ascii"), re.S), struct.Struct(numbers),
            tuple(text_names), tuple(number_names))


_RECORD_SIZE = abi.RECORD_SIZE
_TEXTS, _NUMBERS, _TEXT_NAMES, _NUMBER_NAMES = _record_layout()
assert _NUMBERS.size == _RECORD_SIZE and _NUMBER_NAMES == ("num0", "num2", "num9", "num12")
assert _TEXT_NAMES == ("headword", "text1", "text14", "text3", "text4", "text5", "text6", "text7", "text8")
_charmap_decode = codecs.charmap_decode
_new_object = object.__new__
_set_attribute = object.__setattr__


def unpack_records(array: Any, count: int) -> List[Record]:
    """Records from the first count StemSourceRecords of a ctypes array (or
    any buffer in their layout). Each record is read in one step: its nine
    texts in one match, decoded in one call, its four numbers in one unpack;
    the Record is filled without the dataclass's per-field __init__."""
    result = []
    match = _TEXTS.match
    unpack = _NUMBERS.unpack_from
    table = codec.DECODING_TABLE
    for index in range(count):
        offset = index * _RECORD_SIZE
        headword, text1, text14, text3, text4, text5, text6, text7, text8 = _charmap_decode(
            b"\0".join(match(array, offset).groups()), "strict", table
        )[0].split("\0")
        num0, num2, num9, num12 = unpack(array, offset)
        record = _new_object(Record)
        _set_attribute(record, "__dict__", {
            "num0": num0, "headword": headword, "text1": text1, "text14": text14, "num2": num2,
            "text3": text3, "text4": text4, "text5": text5, "text6": text6, "text7": text7,
            "text8": text8, "num9": num9, "num12": num12,
        })
        result.append(record)
    return result


Text = Optional[Union[str, bytes]]


@dataclasses.dataclass(frozen=True)
class Entry:
    """One entry of a headword in a host-built dictionary (see Chain).

    A text is a str (stored as UTF-8), bytes (stored as they are: they are
    meant to be UTF-8, and the lookup converts them as such) or None (absent).
    Numbers are unsigned 32-bit. text10, num11 and num13 are stored but the
    lookup does not return them. A text longer than its record field holds
    is cut at a character boundary when the Chain is built (see Chain)."""

    num0: int = 0
    text1: Text = None
    num2: int = 0
    text3: Text = None
    text4: Text = None
    text5: Text = None
    text6: Text = None
    text7: Text = None
    text8: Text = None
    num9: int = 0
    text10: Text = None
    num11: int = 0
    num12: int = 0
    num13: int = 0
    text14: Text = None


@dataclasses.dataclass(frozen=True)
class ResourceInfo:
    """The resource number, name and description of the loaded files: the
    largest number of their version-2 headers and their names and
    descriptions joined, or 0, "(undefined)" and "" when none was loaded."""

    number: int
    name: str
    description: str
