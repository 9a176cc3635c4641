"""The system dictionary: the files of a pattern, loaded by the library.

The library keeps one system dictionary per process. SystemDictionary loads a
pattern when it opens and releases everything (DictDB_CleanUpSysDict) when it
closes, so a second one may open only after the first has closed.
"""

import os
import sys

from .library import default_library
from .status import AlreadyOpenError, LoadError, Status


def _pattern_bytes(pattern):
    pattern = os.fspath(pattern)
    if isinstance(pattern, bytes):
        data = pattern
    elif sys.platform == "win32":
        data = pattern.encode("mbcs")  # FindFirstFileA takes the ANSI code page
    else:
        data = os.fsencode(pattern)
    if b"\0" in data:
        raise ValueError("a pattern cannot hold a NUL character")
    return data


class SystemDictionary:
    """The system dictionary, as a context manager:

        with SystemDictionary("dicts/*.kdd") as system:
            records = system.lookup("Haus")

    pattern: a directory part followed by a file mask such as "*.kdd".
    library: the Library to use; the default one (see load_library) if None.
    allow_partial: when some files fail to load (KIVDICT_E_LOAD), keep what
        the others loaded and record the code in ``status``; by default that
        is a LoadError, and what was loaded is released.

    Opening raises LoadError with the library's code when nothing matches
    (KIVDICT_E_NO_MATCH) or a file fails, and AlreadyOpenError while another
    SystemDictionary is open on the same library.
    """

    def __init__(self, pattern, *, library=None, allow_partial=False):
        self.pattern = pattern
        self.library = library if library is not None else default_library()
        self.allow_partial = allow_partial
        self.status = None  # the code of the load, once opened

    @property
    def is_open(self):
        return self.library.system_dictionary is self

    def open(self):
        with self.library.lock:
            return self._open_locked()

    def _open_locked(self):
        library = self.library
        current = library.system_dictionary
        if current is not None:
            which = "this one" if current is self else "pattern %r" % (current.pattern,)
            raise AlreadyOpenError(
                "the system dictionary of %s is already open (%s); the library keeps one "
                "per process, close it first" % (library.path, which)
            )
        data = _pattern_bytes(self.pattern)
        try:
            status = library.dll.DictDB_InitSysDict(data)
            if status == Status.OK or (status == Status.E_LOAD and self.allow_partial):
                self.status = Status.from_code(status)
                library.system_dictionary = self
                return self
            raise LoadError("loading %r failed" % (self.pattern,), status)
        except BaseException:
            library.dll.DictDB_CleanUpSysDict()
            library.system_dictionary = None
            raise

    def close(self):
        """Releases the system dictionary; closing twice does nothing."""
        with self.library.lock:
            if self.is_open:
                self.library.dll.DictDB_CleanUpSysDict()
                self.library.system_dictionary = None

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc_info):
        self.close()

    def _require_open(self):
        if not self.is_open:
            raise RuntimeError("the system dictionary for %r is not open" % (self.pattern,))

    def lookup(self, word, chain=None, **options):
        """Library.lookup: the records of chain (if given), then of this
        system dictionary."""
        with self.library.lock:
            self._require_open()
            return self.library.lookup(word, chain, **options)

    def resource_info(self):
        """The resource number, name and description of the loaded files."""
        with self.library.lock:
            self._require_open()
            return self.library.resource_info()
