"""The values that cross the Python side: lookup results, entries of a host's
own dictionaries and the resource information, and the one-step unpacking of
a StemSourceRecord array into Records."""

from __future__ import annotations

import codecs
import dataclasses
import operator
from typing import Any, List, Optional, Tuple, Union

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


# The record's texts and numbers, read from a StemSourceRecord in one call
# (a char array field reads up to its first zero).
_TEXT_NAMES = ("headword", "text1", "text14", "text3", "text4", "text5", "text6", "text7", "text8")
_NUMBER_NAMES = ("num0", "num2", "num9", "num12")
assert sorted(_TEXT_NAMES + _NUMBER_NAMES) == sorted(RECORD_FIELDS)
_read_fields = operator.attrgetter(*(_TEXT_NAMES + _NUMBER_NAMES))


def _latin1_tables() -> Tuple[bytes, bytes]:
    """Decoding through Latin-1, which Python does at the speed of a copy:
    a byte table that maps every host byte whose character is in Latin-1 to
    that character's byte, and the 32 others (box drawings, the euro sign,
    the ligatures ...) to 0x80 to 0x9F, which the host code page never
    decodes to; and the bytes to delete to keep only those placeholders."""
    table = bytearray(range(256))
    placeholder = 0x80
    for byte in range(0x80, 0x100):
        character = codec.DECODING_TABLE[byte]
        if ord(character) < 0x100:
            table[byte] = ord(character)
        else:
            table[byte] = placeholder
            placeholder += 1
    assert placeholder == 0xA0 and not any(0x80 <= ord(c) < 0xA0 for c in codec.DECODING_TABLE)
    return bytes(table), bytes(b for b in range(256) if not 0x80 <= b < 0xA0)


_TO_LATIN1, _NOT_PLACEHOLDERS = _latin1_tables()
_charmap_decode = codecs.charmap_decode
_new_object = object.__new__
_set_attribute = object.__setattr__


def unpack_records(array: Any, count: int) -> List[Record]:
    """Records from the first count records of a ctypes array of
    abi.StemSourceRecord. Each record is read in one step: its nine texts
    and four numbers in one call, the texts decoded together in one call
    (through Latin-1 when every character is in it, else the host codec),
    and the Record filled without the dataclass's per-field __init__."""
    result = []
    table = codec.DECODING_TABLE
    for index in range(count):
        (headword, text1, text14, text3, text4, text5, text6, text7, text8,
         num0, num2, num9, num12) = _read_fields(array[index])
        joined = b"\0".join((headword, text1, text14, text3, text4, text5, text6, text7, text8))
        latin1 = joined.translate(_TO_LATIN1)
        if latin1.translate(None, _NOT_PLACEHOLDERS):
            texts = _charmap_decode(joined, "strict", table)[0]
        else:
            texts = latin1.decode("latin-1")
        headword, text1, text14, text3, text4, text5, text6, text7, text8 = texts.split("\0")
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
