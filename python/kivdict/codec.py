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

import codecs

NAME = "kivdict-host"

# The characters of the bytes 0x80 to 0xFF, sixteen a line.
_UPPER_HALF = (
    "\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5"  # 0x80
    "\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00f8\u00a3\u00d8\u00d7\u0192"  # 0x90
    "\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u00ae\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb"  # 0xA0
    "\u2591\u2592\u2593\u2502\u2524\u00c1\u00c2\u00c0\u00a9\u2563\u2551\u0153\u0152\u00a2\u00a5\u2510"  # 0xB0
    "\u2514\u2534\u252c\u251c\u2500\u253c\u00e3\u00c3\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u00a4"  # 0xC0
    "\u00f0\u00d0\u00ca\u00cb\u00c8\u20ac\u00cd\u00ce\u00cf\u2518\u250c\u2588\u2584\u00a6\u00cc\u2580"  # 0xD0
    "\u00d3\u00df\u00d4\u00d2\u00f5\u00d5\u00b5\u00fe\u00de\u00da\u00db\u00d9\u00fd\u00dd\u00af\u00b4"  # 0xE0
    "\u00ad\u00b1\u2017\u00be\u00b6\u00a7\u00f7\u00b8\u00b0\u00a8\u00b7\u00b9\u00b3\u00b2\u25a0\u00a0"  # 0xF0
)

DECODING_TABLE = "".join(chr(b) for b in range(0x80)) + _UPPER_HALF
ENCODING_TABLE = codecs.charmap_build(DECODING_TABLE)


def encode(text, errors="strict"):
    return codecs.charmap_encode(text, errors, ENCODING_TABLE)


def decode(data, errors="strict"):
    return codecs.charmap_decode(data, errors, DECODING_TABLE)


class Codec(codecs.Codec):
    def encode(self, text, errors="strict"):
        return encode(text, errors)

    def decode(self, data, errors="strict"):
        return decode(data, errors)


class IncrementalEncoder(codecs.IncrementalEncoder):
    def encode(self, text, final=False):
        return encode(text, self.errors)[0]


class IncrementalDecoder(codecs.IncrementalDecoder):
    def decode(self, data, final=False):
        return decode(data, self.errors)[0]


class StreamWriter(Codec, codecs.StreamWriter):
    pass


class StreamReader(Codec, codecs.StreamReader):
    pass


_INFO = codecs.CodecInfo(
    name=NAME,
    encode=encode,
    decode=decode,
    incrementalencoder=IncrementalEncoder,
    incrementaldecoder=IncrementalDecoder,
    streamwriter=StreamWriter,
    streamreader=StreamReader,
)


def _search(name):
    # Python hands search functions the name in lower case, with hyphens and
    # spaces turned into underscores.
    if name in ("kivdict_host", "kivdict-host"):
        return _INFO
    return None


_registered = False


def register():
    """Registers the codec once; importing kivdict does it."""
    global _registered
    if not _registered:
        codecs.register(_search)
        _registered = True
