"""Host-built dictionaries: a DictHandle chain in the header's layout, made
from Python mappings, for the lookup's first pass.

Each dictionary of the chain becomes a DictHandle whose DictTree holds one
HeadwordRecord per headword, with its StemSourceEntry list, every block laid
out as the header gives it. The tree is built balanced from the sorted
headwords (no insertion is needed: the lookup reads only compare, root and
the nodes' item, left and right), and its compare callback orders headwords
byte-wise over unsigned bytes, as the library's own index does. Texts are
stored as UTF-8, which the lookup converts to the host code page.

What the lookup can use. The lookup searches the chain with the UTF-8 form
of the word in the host code page, so a headword that is not UTF-8, or holds a
character the page lacks, could never be found: such a headword is refused
with ValueError (look such words up in the page's own terms: "?" stands for
what the page lacks, as the loader stores it). The lookup copies at most a
record field's size minus two bytes of each UTF-8 text before converting it;
the chain cuts every longer text at the last character boundary within that
limit, so that what comes back is whole characters. A headword cannot be cut
(the search needs it whole): for one of more than 59 bytes of UTF-8 the
lookup's records carry its first 59 characters, as they do for the system
dictionary's headwords, put back by the package after the call.

Lifetime: every block is memory that this Chain owns, and the compare
callback is one of its attributes; the library reads them only during a
lookup and never keeps them, so they live exactly as long as the Chain.

Exceptions inside the compare callback (a KeyboardInterrupt, say) cannot
cross the library: the callback keeps the first one, answers every further
comparison with 1 (the item sorts after the word, so the search in each tree
ends within its height, finding nothing), and the lookup raises the kept
exception once the library call has returned.
"""

from __future__ import annotations

import ctypes
from collections.abc import Mapping
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from . import abi, codec
from .library import Library, default_library
from .records import Entry, Record

_HEADWORD_OFFSET = abi.HeadwordRecord.headword.offset
_TEXT_AREA_OFFSET = abi.StemSourceEntry.textArea.offset

# The most UTF-8 bytes of each text that the lookup copies into its record
# field: the field's size minus two.
TEXT_LIMITS: Dict[str, int] = {
    name: getattr(abi.StemSourceRecord, name).size - 2
    for name in ("text1", "text14", "text3", "text4", "text5", "text6", "text7", "text8")
}
HEADWORD_LIMIT = abi.StemSourceRecord.headword.size - 2
# The characters of a headword that a record carries: one byte each in the
# host code page.
HEADWORD_CHARACTERS = abi.StemSourceRecord.headword.size - 2

EntryLike = Union[Entry, Mapping[str, Any]]
# Mapping is invariant in its keys: a dict of str headwords, of bytes ones,
# or of both, each its own type.
Dictionary = Optional[Union[
    Mapping[str, Iterable[EntryLike]],
    Mapping[bytes, Iterable[EntryLike]],
    Mapping[Union[str, bytes], Iterable[EntryLike]],
]]


def _cut_utf8(data: bytes, limit: int) -> bytes:
    """data cut to at most limit bytes, never inside a UTF-8 sequence: a cut
    moves back over the continuation bytes (0x80 to 0xBF) that would be split
    from their lead byte."""
    if len(data) <= limit:
        return data
    end = limit
    while end > 0 and data[end] & 0xC0 == 0x80:
        end -= 1
    return data[:end]


def _checked_headword(key: bytes, headword: object) -> None:
    try:
        text = key.decode("utf-8")
    except UnicodeDecodeError:
        raise ValueError("the headword %r is not UTF-8: no lookup could find it" % (headword,)) from None
    try:
        codec.encode(text, "strict")
    except UnicodeEncodeError as error:
        raise ValueError(
            "the headword %r holds %r, which the host code page lacks: no lookup could find it "
            "(the loader stores such characters as '?')" % (headword, error.object[error.start : error.end])
        ) from None


def _stored_text(value: object, what: str) -> bytes:
    if isinstance(value, str):
        data = value.encode("utf-8")
    elif isinstance(value, (bytes, bytearray)):
        data = bytes(value)
    else:
        raise TypeError("%s must be a str or bytes, not %s" % (what, type(value).__name__))
    if b"\0" in data:
        raise ValueError("%s cannot hold a NUL character: %r" % (what, value))
    return data


def _as_entry(entry: object, headword: object) -> Entry:
    if isinstance(entry, Entry):
        return entry
    if isinstance(entry, Mapping):
        try:
            return Entry(**entry)
        except TypeError as error:
            raise TypeError("an entry of %r: %s" % (headword, error)) from None
    raise TypeError("an entry of %r must be an Entry or a mapping, not %s" % (headword, type(entry).__name__))


class Chain:
    """A chain of the host's own dictionaries, to pass to lookup().

        chain = Chain({"Haus": [Entry(num0=1, text1="Haus")]},
                      {"Straße": [{"num0": 2, "text4": "a'|'b"}]})

    Each dictionary is a mapping from headword to a list of entries (Entry
    objects or mappings of Entry's fields; an empty list is a headword with no
    entries, which still ends the walk along the chain), or None for a handle
    without a tree. Headwords and texts are str (stored as UTF-8) or bytes
    (stored as they are). The chain copies what it is given; changing the
    mappings afterwards changes nothing.

    library: the Library whose calling convention the compare callback uses
    (the default library if None); lookups must go to a library of the same
    convention.
    """

    stdcall: bool
    handle: abi.DictHandle

    def __init__(self, *dictionaries: Dictionary, library: Optional[Library] = None) -> None:
        if library is None:
            library = default_library()
        self.stdcall = library.stdcall
        compare_type, _ = abi.callback_types(self.stdcall)
        self._blocks: List[Any] = []  # every ctypes object the chain's pointers reach
        self._headwords: Dict[int, bytes] = {}  # item address -> headword bytes, for compare
        self._pending: List[BaseException] = []  # raised in the callback, not yet re-raised
        self._compare = compare_type(self._compare_items)
        self._sizes: List[int] = []  # headwords per dictionary, for repr
        # Headwords longer than the record's field (UTF-8 key -> (entries the
        # walk returns for it, the headword its records carry)).
        self._long: Dict[bytes, Tuple[int, str]] = {}
        handles = [self._handle(dictionary) for dictionary in dictionaries] or [abi.DictHandle()]
        for handle, following in zip(handles, handles[1:]):
            handle.next = ctypes.pointer(following)
        self.handle = handles[0]
        self._handle_ref = ctypes.byref(self.handle)

    def __repr__(self) -> str:
        return "<kivdict.Chain of %d dictionaries: %s headwords>" % (
            len(self._sizes), "+".join(map(str, self._sizes)) or "no")

    def _compare_items(self, item: int, key: int) -> int:
        # Runs inside the library: nothing may propagate from here.
        if self._pending:
            return 1
        try:
            return self._order(item, key)
        except BaseException as error:
            self._pending.append(error)
            return 1

    def _order(self, item: int, key: int) -> int:
        """-1, 0 or 1 as item's headword sorts before, as or after key's,
        byte-wise over unsigned bytes."""
        a = self._headwords.get(item)
        if a is None:
            a = ctypes.string_at(item + _HEADWORD_OFFSET)
        b = ctypes.string_at(key + _HEADWORD_OFFSET)
        return (a > b) - (a < b)

    def _restore_headwords(self, data: bytes, records: List[Record]) -> None:
        """Gives the records that a long headword returned (the first ones)
        the headword that the library cut inside a character."""
        found = self._long.get(codec.decode(data)[0].encode("utf-8"))
        if found is not None:
            entries, headword = found
            for record in records[:entries]:
                object.__setattr__(record, "headword", headword)

    def _raise_pending(self) -> None:
        """Raises what the compare callback kept during the last call."""
        error = self._pending[0]
        self._pending.clear()
        raise error

    def _keep(self, block: Any) -> Any:
        self._blocks.append(block)
        return block

    def _handle(self, dictionary: Dictionary) -> abi.DictHandle:
        handle = self._keep(abi.DictHandle())
        if dictionary is None:
            self._sizes.append(0)
            return handle
        if not isinstance(dictionary, Mapping):
            raise TypeError("a dictionary is a mapping of headwords to entries, or None")
        items = []
        for headword, entries in dictionary.items():
            key = _stored_text(headword, "a headword")
            _checked_headword(key, headword)
            if isinstance(entries, (Entry, Mapping, str, bytes)):
                raise TypeError("the entries of %r must be a list of entries" % (headword,))
            items.append((key, headword, [_as_entry(entry, headword) for entry in entries]))
        items.sort(key=lambda item: item[0])
        for (key, headword, _), (next_key, _, _) in zip(items, items[1:]):
            if key == next_key:
                raise ValueError("the headword %r is given twice" % (headword,))
        self._sizes.append(len(items))
        for key, _, entries in items:
            if len(key) > HEADWORD_LIMIT and key not in self._long:
                self._long[key] = (len(entries), key.decode("utf-8")[:HEADWORD_CHARACTERS])
        records = [self._headword_record(key, entries) for key, _, entries in items]
        tree = self._keep(abi.DictTree())
        tree.compare = ctypes.cast(self._compare, abi.DictTreeCompareFn)
        tree.count = len(records)
        root, _ = self._subtree(records, 0, len(records))
        if root is not None:
            tree.root = ctypes.pointer(root)
        handle.tree = ctypes.pointer(tree)
        return handle

    def _subtree(self, records: List[int], low: int, high: int) -> Tuple[Optional[abi.DictTreeNode], int]:
        """A balanced subtree of records[low:high], with its height."""
        if low >= high:
            return None, 0
        middle = (low + high) // 2
        node = self._keep(abi.DictTreeNode())
        node.item = records[middle]
        left, left_height = self._subtree(records, low, middle)
        right, right_height = self._subtree(records, middle + 1, high)
        if left is not None:
            node.left = ctypes.pointer(left)
        if right is not None:
            node.right = ctypes.pointer(right)
        node.balance = {0: abi.BALANCE_EVEN, 1: abi.BALANCE_RIGHT, -1: abi.BALANCE_LEFT}[
            right_height - left_height
        ]
        return node, 1 + max(left_height, right_height)

    def _block(self, size: int) -> Any:
        return self._keep(ctypes.create_string_buffer(size))

    def _headword_record(self, key: bytes, entries: List[Entry]) -> int:
        """A HeadwordRecord block: the entries word, the text, four zero bytes."""
        block = self._block(max(_HEADWORD_OFFSET + len(key) + 4, ctypes.sizeof(abi.HeadwordRecord)))
        address = ctypes.addressof(block)
        ctypes.memmove(address + _HEADWORD_OFFSET, key, len(key))
        record = abi.HeadwordRecord.from_buffer(block)
        first = None
        for entry in reversed(entries):
            entry_struct = self._entry(entry)
            if first is not None:
                entry_struct.next = ctypes.pointer(first)
            first = entry_struct
        if first is not None:
            record.entries = ctypes.pointer(first)
        self._headwords[address] = key
        return address

    def _entry(self, entry: Entry) -> abi.StemSourceEntry:
        """A StemSourceEntry block: the fixed part, the texts one after another
        in slot order, four zero bytes."""
        texts = []
        for slot in abi.ENTRY_TEXT_SLOTS:
            value = getattr(entry, slot)
            if value is not None:
                data = _stored_text(value, slot)
                limit = TEXT_LIMITS.get(slot)
                texts.append((slot, data if limit is None else _cut_utf8(data, limit)))
        area = sum(len(data) + 1 for _, data in texts)
        block = self._block(max(_TEXT_AREA_OFFSET + area + 4, ctypes.sizeof(abi.StemSourceEntry)))
        struct = self._keep(abi.StemSourceEntry.from_buffer(block))
        for slot in abi.ENTRY_NUMBER_SLOTS:
            value = getattr(entry, slot)
            if not isinstance(value, int) or not 0 <= value <= 0xFFFFFFFF:
                raise ValueError("%s must be an integer from 0 to 4294967295, not %r" % (slot, value))
            setattr(struct, slot, value)
        address = ctypes.addressof(block) + _TEXT_AREA_OFFSET
        for slot, data in texts:
            ctypes.memmove(address, data, len(data))
            setattr(struct, slot, address)
            address += len(data) + 1
        return struct
