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

# Python's cp858, with the two ligatures in place of its box-drawing characters.
_CP858 = bytes(range(256)).decode("cp858")
DECODING_TABLE = _CP858[:0xBB] + "\u0153\u0152" + _CP858[0xBD:]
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
