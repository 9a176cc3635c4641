"""The host code page codec, on its own, against other code page 858
implementations, and against the library's own conversions."""

import codecs
import ctypes
import ctypes.util

import pytest

import kivdict
from kivdict import Chain, Entry, SystemDictionary

HOST = kivdict.HOST_CODEC
ALL_BYTES = bytes(range(1, 256))
CHARACTERS = ALL_BYTES.decode(HOST)


def test_every_byte_has_its_own_character_and_encodes_back():
    assert len(CHARACTERS) == 255 and len(set(CHARACTERS)) == 255
    assert CHARACTERS.encode(HOST) == ALL_BYTES
    assert CHARACTERS[:0x7F] == "".join(map(chr, range(1, 0x80)))
    upper = CHARACTERS[0x7F:]
    # All of Latin-1's upper half, and 32 others; nothing from U+0080 to U+009F.
    assert set(map(chr, range(0xA0, 0x100))) <= set(upper)
    assert not any(0x80 <= ord(c) <= 0x9F for c in upper)


@pytest.mark.parametrize(
    "byte, character",
    [(0xBB, "\u0153"), (0xBC, "\u0152"), (0xD5, "\u20ac"), (0x82, "\u00e9"), (0xFF, "\u00a0"),
     (0x9F, "\u0192"), (0xB0, "\u2591"), (0xF2, "\u2017"), (0xFE, "\u25a0"), (0xE1, "\u00df")],
)
def test_known_bytes(byte, character):
    assert bytes([byte]).decode(HOST) == character
    assert character.encode(HOST) == bytes([byte])


def test_codec_is_found_by_its_names_and_streams():
    for name in ("kivdict-host", "KIVDICT_HOST", "kivdict host"):
        assert codecs.lookup(name).name == HOST
    decoder = codecs.getincrementaldecoder(HOST)()
    assert decoder.decode(b"B\xbb") + decoder.decode(b"uf", final=True) == "Bœuf"
    assert codecs.getincrementalencoder(HOST)().encode("Œuvre") == b"\xbcuvre"


@pytest.mark.parametrize("character", ["\u2260", "\u0131", "\u2557", "\u255d", "\u0080", "\u009f", "\U0001f600"])
def test_characters_without_a_byte(character):
    with pytest.raises(UnicodeEncodeError):
        ("a" + character).encode(HOST)
    assert ("a" + character).encode(HOST, "replace") == b"a?"


def _iconv_ibm858(data):
    """data decoded by glibc's iconv from IBM858, or None without iconv."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    if not hasattr(libc, "iconv_open"):
        return None
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    cd = libc.iconv_open(b"UTF-8", b"IBM858")
    if cd in (None, ctypes.c_void_p(-1).value):
        return None
    source = ctypes.create_string_buffer(data, len(data))
    target = ctypes.create_string_buffer(len(data) * 4)
    in_ptr, out_ptr = ctypes.c_char_p(ctypes.addressof(source)), ctypes.c_char_p(ctypes.addressof(target))
    in_left, out_left = ctypes.c_size_t(len(data)), ctypes.c_size_t(len(target))
    result = libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left), ctypes.byref(out_ptr), ctypes.byref(out_left))
    libc.iconv_close(cd)
    assert result != ctypes.c_size_t(-1).value
    return target.raw[: len(target) - out_left.value].decode("utf-8")


@pytest.mark.parametrize("peer", ["python cp858", "iconv IBM858"])
def test_differs_from_code_page_858_only_at_the_two_ligatures(peer):
    if peer == "python cp858":
        theirs = ALL_BYTES.decode("cp858")
    else:
        theirs = _iconv_ibm858(ALL_BYTES)
        if theirs is None:
            pytest.skip("no iconv with IBM858 here")
    differing = [b for b, ours, other in zip(ALL_BYTES, CHARACTERS, theirs) if ours != other]
    assert differing == [0xBB, 0xBC]
    assert (theirs[0xBA], theirs[0xBB]) == ("\u2557", "\u255d")


def test_every_byte_against_the_lookups_conversions(library):
    # One headword per byte b, stored as the UTF-8 of the codec's character.
    # The lookup searches the chain with its own UTF-8 form of the word
    # bytes([b]), so each word finds its headword only if the library's table
    # agrees with the codec; the record's texts come back through the
    # library's conversion from UTF-8 to the host code page.
    chain = Chain({c: [Entry(num0=ord(c.encode(HOST)), text1=c * 3)] for c in CHARACTERS}, library=library)
    for b, c in zip(ALL_BYTES, CHARACTERS):
        records = library.lookup(bytes([b]), chain)
        assert [(r.num0, r.headword, r.text1) for r in records] == [(b, c, c * 3)], hex(b)


def test_every_character_through_the_loader(library, pack):
    # The loader converts a file's UTF-8 with its own table; the system
    # dictionary's texts come back unconverted and the codec decodes them.
    chunks = [CHARACTERS[i : i + 40] for i in range(0, 255, 40)]
    path = pack("all", [("alle", [{"num0": i, "text1": chunk} for i, chunk in enumerate(chunks)])])
    with SystemDictionary(path, library=library) as system:
        assert [r.text1 for r in system.lookup("alle")] == chunks
