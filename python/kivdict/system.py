"""The system dictionary: the files of a pattern, loaded by the library.

The library keeps one system dictionary per process. SystemDictionary loads a
pattern when it opens and releases everything (DictDB_CleanUpSysDict) when it
closes, so a second one may open only after the first has closed. One that
is dropped while open closes itself with a ResourceWarning, as an unclosed
file does.
"""

from __future__ import annotations

import os
import re
import sys
import warnings
import weakref
from typing import Any, List, Optional, Tuple, Union

from .chain import Chain
from .errors import AlreadyOpenError, LoadError, NotOpenError, ProgrammingError
from .library import Library, default_library
from .records import Record, ResourceInfo
from .status import Status

Pattern = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _pattern_bytes(pattern: Pattern) -> bytes:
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


def _matching_files(data: bytes) -> Optional[List[bytes]]:
    """The files that the library's POSIX enumeration loads for a pattern, in
    its order (byte-wise by name): the directory part, then a mask in which
    only "*" and "?" are wildcards. None where the package cannot tell: on
    Windows (whose matching is the system's), or when a file's name holds a
    wildcard, so that it could not be loaded alone by its own name."""
    if sys.platform == "win32":
        return None
    cut = data.rfind(b"/") + 1
    directory, mask = data[:cut], data[cut:]
    regex = re.compile(
        b"".join(b".*" if c == b"*" else b"." if c == b"?" else re.escape(c) for c in
                 (mask[i : i + 1] for i in range(len(mask)))) + b"\\Z",
        re.S,
    )
    try:
        entries = list(os.scandir(directory or b"."))
    except OSError:
        return None
    names = sorted(e.name for e in entries if regex.match(e.name) and not e.is_dir())
    if any(b"*" in name or b"?" in name for name in names):
        return None
    return [directory + name for name in names]


class SystemDictionary:
    """The system dictionary, as a context manager:

        with SystemDictionary("dicts/*.kdd") as system:
            records = system.lookup("Haus")

    pattern: a directory part followed by a file mask such as "*.kdd".
    library: the Library to use; the default one (see load_library) if None.
    allow_partial: when some files fail to load (KIVDICT_E_LOAD), keep what
        the others loaded and record the code in ``status``; by default that
        is a LoadError, and what was loaded is released.

    Which files failed: the library reports only one code for the pattern.
    When a load fails with KIVDICT_E_LOAD, the package loads the pattern's
    files again one at a time, in the library's order, to learn which ones
    fail (each good file is then loaded twice, on failure only). The paths
    are ``failed_files`` here and on the LoadError. Where the package cannot
    enumerate the files as the library does (on Windows, or a file name
    holding "*" or "?"), ``failed_files`` is None.

    Opening raises LoadError with the library's code when nothing matches
    (KIVDICT_E_NO_MATCH) or a file fails, and AlreadyOpenError while another
    SystemDictionary is open on the same library. Calls on one that is not
    open raise NotOpenError.
    """

    pattern: Pattern
    library: Library
    allow_partial: bool
    status: Optional[Status]
    failed_files: Optional[Tuple[str, ...]]

    def __init__(self, pattern: Pattern, *, library: Optional[Library] = None,
                 allow_partial: bool = False) -> None:
        self.pattern = pattern
        self.library = library if library is not None else default_library()
        self.allow_partial = allow_partial
        self.status = None  # the code of the load, once opened
        self.failed_files = ()  # the files that failed, once opened
        self._token = object()  # the library holds it while this one is open

    def __repr__(self) -> str:
        state = "open" if self.is_open else "closed"
        if self.is_open and self.status is not Status.OK:
            state += ", %d files failed" % len(self.failed_files or ())
        return "<kivdict.SystemDictionary %r %s on %s>" % (self.pattern, state, self.library.path)

    @property
    def is_open(self) -> bool:
        """Whether this system dictionary is the one loaded in its library."""
        return self.library._open_token is self._token

    def open(self) -> SystemDictionary:
        """Loads the pattern's files into the library and returns self.

        Raises LoadError when nothing matches or (without allow_partial) a
        file fails, and AlreadyOpenError while a system dictionary is open."""
        with self.library.lock:
            return self._open_locked()

    def _open_locked(self) -> SystemDictionary:
        library = self.library
        if library._calling:
            raise ProgrammingError("a system dictionary cannot open inside a lookup (a chain's callback)")
        if library._open_token is not None:
            current = library.system_dictionary
            if current is self:
                which = "this one"
            elif current is not None:
                which = "pattern %r" % (current.pattern,)
            else:
                which = "one that is being collected"
            raise AlreadyOpenError(
                "the system dictionary of %s is already open (%s); the library keeps one "
                "per process, close it first" % (library.path, which)
            )
        data = _pattern_bytes(self.pattern)
        try:
            status = library.dll.DictDB_InitSysDict(data)
            failed: Optional[Tuple[str, ...]] = ()
            if status == Status.E_LOAD:
                failed = self._find_failed_files(data)
            if status == Status.OK or (status == Status.E_LOAD and self.allow_partial):
                self.status = Status.from_code(status)
                self.failed_files = failed
                library._open_token = self._token
                library._open_ref = weakref.ref(self)
                return self
            message = "loading %r failed" % (self.pattern,)
            if failed:
                message += " (%s)" % ", ".join(failed)
            error = LoadError(message, status)
            error.failed_files = failed or ()
            raise error
        except BaseException:
            library.dll.DictDB_CleanUpSysDict()
            library._open_token = None
            library._open_ref = None
            raise

    def _find_failed_files(self, data: bytes) -> Optional[Tuple[str, ...]]:
        """After a load that failed with KIVDICT_E_LOAD: releases it and loads
        the files one by one in the library's order, which leaves the same
        system dictionary; returns the paths that failed, or None, leaving the
        load as it is, where the files cannot be told apart."""
        dll = self.library.dll
        files = _matching_files(data)
        if files is None:
            return None
        dll.DictDB_CleanUpSysDict()
        failed = []
        for path in files:
            if dll.DictDB_InitSysDict(path) != Status.OK:
                failed.append(os.fsdecode(path))
        return tuple(failed)

    def close(self) -> None:
        """Releases the system dictionary; closing twice does nothing. Called
        from inside a lookup of this thread (a chain's callback, a signal
        handler), it takes effect once the library has returned."""
        with self.library.lock:
            if self.is_open and self.library._calling:
                self.library._close_after_call = self._token
            elif self.is_open:
                self.library.dll.DictDB_CleanUpSysDict()
                self.library._open_token = None
                self.library._open_ref = None

    def __del__(self) -> None:
        try:
            library = self.library
            if library._open_token is not self._token:
                return
        except AttributeError:  # __init__ did not finish
            return
        warnings.warn("unclosed system dictionary %r" % (self.pattern,), ResourceWarning, source=self)
        if library._calling:
            # Collected inside a chain's callback, during a lookup of this
            # thread: the lookup closes it once the library has returned.
            library._close_after_call = self._token
            return
        try:
            self.close()
        except Exception:  # the interpreter is shutting down, say
            pass

    def __enter__(self) -> SystemDictionary:
        """open(), for the with statement."""
        return self.open()

    def __exit__(self, *exc_info: Any) -> None:
        """close(), whatever ended the with statement."""
        self.close()

    def _require_open(self) -> None:
        if not self.is_open:
            raise NotOpenError("the system dictionary for %r is not open" % (self.pattern,))

    def lookup(self, word: Union[str, bytes], chain: Optional[Chain] = None, *,
               errors: str = "strict", capacity: Optional[int] = None) -> List[Record]:
        """Library.lookup: the records of chain (if given), then of this
        system dictionary. Raises NotOpenError when it is not open."""
        try:
            return self.library._lookup(word, chain, errors, capacity, self._token)
        except NotOpenError:
            raise NotOpenError("the system dictionary for %r is not open" % (self.pattern,)) from None

    def resource_info(self) -> ResourceInfo:
        """The resource number, name and description of the loaded files."""
        with self.library.lock:
            self._require_open()
            return self.library.resource_info()
