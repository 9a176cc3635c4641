"""ctypes declarations of include/kivdict/kivdict.h: the records and the ten exports.

Every pointer field is a ctypes pointer type, so the structs take the pointer
size and alignment of the Python that runs them, as a C host compiled with the
header does: the header's 32-bit byte offsets under a 32-bit Python (Linux
i386, Windows i686), natural alignment under a 64-bit one. StemSourceRecord
holds no pointer and is 1252 bytes everywhere.

The tree callbacks use the calling convention of the exports: cdecl, or on
32-bit Windows stdcall for a library built with KIVDICT_STDCALL.
"""

from __future__ import annotations

import ctypes
from typing import Any, Dict, List, Optional, Tuple
from ctypes import (
    POINTER,
    Structure,
    c_char,
    c_char_p,
    c_int32,
    c_uint8,
    c_uint16,
    c_uint32,
    c_void_p,
)

# Function pointer types in the default (cdecl) convention. A stdcall
# callback is made with callback_types(stdcall=True) and stored in a
# DictTree through a cast: the field only holds its address.
DictTreeCompareFn = ctypes.CFUNCTYPE(c_int32, c_void_p, c_void_p)
DictTreeFreeFn = ctypes.CFUNCTYPE(None, c_void_p)


def callback_types(stdcall: bool) -> Tuple[Any, Any]:
    """(compare type, free type): the ctypes function types of the tree's
    callbacks in the library's convention (stdcall only on Windows)."""
    if not stdcall:
        return DictTreeCompareFn, DictTreeFreeFn
    factory = getattr(ctypes, "WINFUNCTYPE", None)
    if factory is None:
        raise ValueError("stdcall callbacks exist only on Windows")
    return factory(c_int32, c_void_p, c_void_p), factory(None, c_void_p)


class DictTreeNode(Structure):
    """A node of a DictTree: its item (a HeadwordRecord), balance and children."""


DictTreeNode._fields_ = [
    ("item", c_void_p),
    ("balance", c_uint32),
    ("left", POINTER(DictTreeNode)),
    ("right", POINTER(DictTreeNode)),
]

BALANCE_EVEN = 0x0
BALANCE_RIGHT = 0x1
BALANCE_LEFT = 0x3


class DictTree(Structure):
    """A tree of headword records with its compare and free callbacks."""

    _fields_ = [
        ("compare", DictTreeCompareFn),
        ("freeItem", DictTreeFreeFn),
        ("count", c_uint32),
        ("maxCount", c_uint32),
        ("root", POINTER(DictTreeNode)),
    ]


class StemSourceEntry(Structure):
    """An entry of a headword: numbers, text pointers into its text area, next."""


StemSourceEntry._fields_ = [
    ("num0", c_uint32),
    ("text1", c_char_p),
    ("num2", c_uint32),
    ("text3", c_char_p),
    ("text4", c_char_p),
    ("text5", c_char_p),
    ("text6", c_char_p),
    ("text7", c_char_p),
    ("text8", c_char_p),
    ("num9", c_uint32),
    ("text10", c_char_p),
    ("num11", c_uint32),
    ("num12", c_uint32),
    ("num13", c_uint32),
    ("text14", c_char_p),
    ("reserved60", c_uint32),
    ("next", POINTER(StemSourceEntry)),
    ("reserved68", c_uint32),
    ("textArea", c_char * 4),  # S + 4 bytes in a real entry
]

# The entry's text slots in the order their texts lie in the text area (the
# order of the fields), and its numbers.
ENTRY_TEXT_SLOTS = tuple(name for name, kind in StemSourceEntry._fields_ if kind is c_char_p)
ENTRY_NUMBER_SLOTS = tuple(name for name, _ in StemSourceEntry._fields_ if name.startswith("num"))


class HeadwordRecord(Structure):
    """A headword's record: its entry list, then its text (the block goes on)."""

    _fields_ = [
        ("entries", POINTER(StemSourceEntry)),
        ("headword", c_char * 4),  # L + 4 bytes in a real record
    ]


class DictHandle(Structure):
    """One dictionary of a chain: its tree and the next handle."""


DictHandle._fields_ = [
    ("tree", POINTER(DictTree)),
    ("reserved4", c_uint32 * 12),
    ("next", POINTER(DictHandle)),
    ("reserved56", c_uint32 * 4),
]


class StemSourceRecord(Structure):
    """One lookup result as the library writes it: 1252 bytes on every target."""

    _fields_ = [
        ("num0", c_uint32),
        ("headword", c_char * 61),
        ("text1", c_char * 201),
        ("text14", c_char * 201),
        ("gap467", c_uint8),
        ("num2", c_uint16),
        ("text3", c_char * 61),
        ("text4", c_char * 256),
        ("text5", c_char * 51),
        ("text6", c_char * 256),
        ("text7", c_char * 81),
        ("text8", c_char * 51),
        ("num9", c_uint16),
        ("reserved1", c_uint32),
        ("reserved2", c_uint32),
        ("num12", c_uint16),
        ("gap1238", c_uint8 * 2),
        ("reserved3", c_uint32),
        ("spare", c_uint8 * 8),
    ]


RECORD_SIZE = 1252
assert ctypes.sizeof(StemSourceRecord) == RECORD_SIZE

# name: (result type, argument types)
EXPORTS: Dict[str, Tuple[Optional[Any], List[Any]]] = {
    "DictDB_InitSysDict": (c_int32, [c_char_p]),
    "DictDB_CleanUpSysDict": (None, []),
    "DictDB_GetResInfo": (c_int32, [POINTER(c_uint32), POINTER(c_char_p), POINTER(c_char_p)]),
    "DictDB_InitSysDictPg": (c_int32, []),
    "SQLDictDB_OpenDict": (c_int32, []),
    "SQLDictDB_OpenDictList": (c_int32, []),
    "SQLDictDB_GetHandle": (c_int32, []),
    "SQLDictDB_CloseDictList": (c_int32, []),
    "SQLDictDB_CloseAllDicts": (c_int32, []),
    "SQLDictDB_GetAllDEStemSourceEntries": (
        c_int32,
        [
            c_char_p,
            POINTER(DictHandle),
            c_int32,
            c_int32,
            POINTER(StemSourceRecord),
            POINTER(c_uint32),
        ],
    ),
}
