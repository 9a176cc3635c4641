"""The library's host code page as a Python codec, "kivdict-host".

Every text that crosses the library's interface is an 8-bit text in this code
page: IBM code page 858 (850 with the euro sign at 0xD5), except that 0xBB is
U+0153 (oe) and 0xBC is U+0152 (OE), where code page 858 has two box-drawing
characters. Python's own "cp858" therefore decodes b"\\xbb" as "\u2557", and the
library means "\u0153".

Bytes 0x00 to 0x7F are ASCII. Encoding a character that the code page lacks is
an error under errors="strict"; errors="replace" writes "?", which is what the
library itself stores for such characters.
"""

from __future__ import annotations

import codecs
from typing import Optional, Tuple

NAME = "kivdict-host"

# Python's cp858, with the two ligatures in place of its box-drawing characters.
_CP858 = bytes(range(256)).decode("cp858")
DECODING_TABLE = _CP858[:0xBB] + "\u0153\u0152" + _CP858[0xBD:]
ENCODING_TABLE = codecs.charmap_build(DECODING_TABLE)


def encode(text: str, errors: str = "strict") -> Tuple[bytes, int]:
    """text in the host code page, and the number of characters consumed."""
    return codecs.charmap_encode(text, errors, ENCODING_TABLE)


def decode(data: bytes, errors: str = "strict") -> Tuple[str, int]:
    """data decoded from the host code page, and the number of bytes consumed."""
    return codecs.charmap_decode(data, errors, DECODING_TABLE)


class Codec(codecs.Codec):
    """The stateless codec."""

    def encode(self, text: str, errors: str = "strict") -> Tuple[bytes, int]:
        """See the module's encode()."""
        return encode(text, errors)

    def decode(self, data: bytes, errors: str = "strict") -> Tuple[str, int]:  # type: ignore[override]
        """See the module's decode()."""
        return decode(data, errors)


class IncrementalEncoder(codecs.IncrementalEncoder):
    """Encodes piece by piece: every character is one byte, so no state."""

    def encode(self, text: str, final: bool = False) -> bytes:
        """text in the host code page."""
        return encode(text, self.errors)[0]


class IncrementalDecoder(codecs.IncrementalDecoder):
    """Decodes piece by piece: every byte is one character, so no state."""

    def decode(self, data: bytes, final: bool = False) -> str:  # type: ignore[override]
        """data decoded from the host code page."""
        return decode(data, self.errors)[0]


class StreamWriter(Codec, codecs.StreamWriter):
    """Writes str to a byte stream in the host code page."""


class StreamReader(Codec, codecs.StreamReader):
    """Reads str from a byte stream in the host code page."""


_INFO = codecs.CodecInfo(
    name=NAME,
    encode=encode,
    decode=decode,
    incrementalencoder=IncrementalEncoder,
    incrementaldecoder=IncrementalDecoder,
    streamwriter=StreamWriter,
    streamreader=StreamReader,
)


def _search(name: str) -> Optional[codecs.CodecInfo]:
    # Python hands search functions the name in lower case, with hyphens and
    # spaces turned into underscores.
    if name in ("kivdict_host", "kivdict-host"):
        return _INFO
    return None


_registered = False


def register() -> None:
    """Registers the codec once; importing kivdict does it."""
    global _registered
    if not _registered:
        codecs.register(_search)
        _registered = True
