"""The values that cross the Python side: lookup results, entries of a host's
own dictionaries and the resource information."""

import dataclasses
from typing import Optional, Union

from . import codec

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
    def from_struct(cls, record):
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

Text = Optional[Union[str, bytes]]


@dataclasses.dataclass(frozen=True)
class Entry:
    """One entry of a headword in a host-built dictionary (see Chain).

    A text is a str (stored as UTF-8), bytes (stored as they are: they are
    meant to be UTF-8, and the lookup converts them as such) or None (absent).
    Numbers are unsigned 32-bit. text10, num11 and num13 are stored but the
    lookup does not return them."""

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
