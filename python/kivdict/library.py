"""Finding and loading the KivDict shared library, and the calls that need no
system dictionary: lookups in a host's own chain and the resource information.

Where the library comes from, in this order:
  1. an explicit path given to load_library();
  2. the file named by the environment variable KIVDICT_LIBRARY;
  3. the installed library, found as the system's loader finds it
     (libkivdict.so.0 on Linux, kivdict.dll on Windows).
The first one given is the only one tried: an explicit path or KIVDICT_LIBRARY
that cannot be loaded is an error, not a reason to fall back.

The library's state is process-wide and it takes one call at a time. ctypes
lets other Python threads run during a call, so every call through a Library
holds its lock. A file loaded twice (by two names, or by a symlink and its
target) is the same library with the same state, so Library objects are kept
per loaded file. os.fork() takes every lock first and releases it after, in
the parent; the child starts with fresh ones, since the thread that held one
may not exist there.

Lookups are the hot path: each Library keeps one record array and the
arguments of the call made once, and reads each filled record in one step
(records.unpack_records).
"""

from __future__ import annotations

import codecs
import ctypes
import ctypes.util
import os
import sys
import threading
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Union

from . import abi, codec
from .errors import LibraryNotFoundError, LookupFailedError, NotOpenError
from .records import Record, ResourceInfo, unpack_records
from .status import Status

if TYPE_CHECKING:
    from .chain import Chain
    from .system import SystemDictionary

ENV_VAR = "KIVDICT_LIBRARY"

_UINT32_MAX = 0xFFFFFFFF
_E_ARGUMENT = int(Status.E_ARGUMENT)
# The record array a library starts with, and the largest it keeps.
_FIRST_RECORDS = 16
_KEPT_RECORDS = 256
_charmap_encode = codecs.charmap_encode
_ENCODING_TABLE = codec.ENCODING_TABLE

_INSTALLED_NAMES = ("kivdict.dll",) if sys.platform == "win32" else ("libkivdict.so.0",)


def _loaded_file(dll: ctypes.CDLL, fallback: str) -> str:
    """The file the system loaded for dll, as an absolute path if it can tell."""
    try:
        if sys.platform == "win32":
            buffer = ctypes.create_unicode_buffer(32768)
            kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
            kernel32.GetModuleFileNameW.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p, ctypes.c_uint32]
            if kernel32.GetModuleFileNameW(dll._handle, buffer, len(buffer)):
                return buffer.value
        else:

            class DlInfo(ctypes.Structure):
                _fields_ = [
                    ("dli_fname", ctypes.c_char_p),
                    ("dli_fbase", ctypes.c_void_p),
                    ("dli_sname", ctypes.c_char_p),
                    ("dli_saddr", ctypes.c_void_p),
                ]

            dladdr = ctypes.CDLL(None).dladdr
            dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(DlInfo)]
            info = DlInfo()
            address = ctypes.cast(dll.DictDB_GetResInfo, ctypes.c_void_p).value
            if dladdr(address, ctypes.byref(info)) and info.dli_fname:
                return os.path.realpath(os.fsdecode(info.dli_fname))
    except (AttributeError, OSError):
        pass
    return os.path.realpath(fallback) if os.path.exists(fallback) else fallback


class Library:
    """One loaded KivDict library with prototypes for its ten exports.

    path:    the file that was loaded.
    origin:  how it was found: "explicit path", "KIVDICT_LIBRARY" or
             "installed library".
    stdcall: whether its exports and tree callbacks use __stdcall (a 32-bit
             Windows build with KIVDICT_STDCALL).
    dll:     the ctypes library; the exports are its attributes. A caller
             that uses them directly holds ``lock`` around each call.
    lock:    taken around every call into the library, so that threads
             never overlap calls. It is held across os.fork(), so that the
             child never inherits it taken by a thread that the child lacks.
    system_dictionary: the SystemDictionary open on it, or None.
    """

    dll: ctypes.CDLL
    path: str
    origin: str
    stdcall: bool
    lock: threading.RLock

    def __init__(self, dll: ctypes.CDLL, path: str, origin: str, stdcall: bool) -> None:
        self.dll = dll
        self.path = path
        self.origin = origin
        self.stdcall = stdcall
        self.lock = threading.RLock()
        # The open SystemDictionary, held weakly so that one that is dropped
        # can close itself; its token says that it is open even while a
        # collection of a cycle has cleared the weak reference already.
        self._open_ref: Optional[Callable[[], Any]] = None
        self._open_token: Optional[object] = None
        # Set while a lookup that runs a chain's callbacks is inside the
        # library: a system dictionary collected then (the callback runs
        # Python code, and so the collector) is closed after the call, never
        # under the lookup's feet.
        self._calling = False
        self._close_after_call: Optional[object] = None
        self._no_chain = abi.DictHandle()  # no tree, no next: the system dictionary alone
        self._no_chain_ref = ctypes.byref(self._no_chain)
        # One record array, reused by every lookup and grown when the library
        # asks for more (up to _KEPT_RECORDS; a larger one is made for the call).
        self._records = (abi.StemSourceRecord * _FIRST_RECORDS)()
        self._records_ref = ctypes.byref(self._records)
        self._count = ctypes.c_uint32()
        self._count_ref = ctypes.byref(self._count)
        for name, (restype, argtypes) in abi.EXPORTS.items():
            function = getattr(dll, name)
            function.restype = restype
            function.argtypes = argtypes
        # The lookup's own prototype of the export: the same function without
        # argument conversion, called only with arguments prepared for it
        # (bytes, byref objects of the right types, and the two zeros), which
        # halves the cost of the call.
        self._lookup_call = dll["SQLDictDB_GetAllDEStemSourceEntries"]
        self._lookup_call.restype = ctypes.c_int32

    @property
    def system_dictionary(self) -> Optional[SystemDictionary]:
        """The SystemDictionary open on this library, or None."""
        if self._open_ref is None:
            return None
        return self._open_ref()  # type: ignore[no-any-return]

    def describe(self) -> str:
        """The loaded file and how it was found: "PATH (ORIGIN[, stdcall])"."""
        return "%s (%s%s)" % (self.path, self.origin, ", stdcall" if self.stdcall else "")

    def __repr__(self) -> str:
        return "<kivdict.Library %s>" % self.describe()

    def resource_info(self) -> ResourceInfo:
        """The resource information of what is loaded now."""
        number = ctypes.c_uint32()
        name = ctypes.c_char_p()
        description = ctypes.c_char_p()
        with self.lock:
            self.dll.DictDB_GetResInfo(ctypes.byref(number), ctypes.byref(name), ctypes.byref(description))
            # The texts are borrowed: reading .value copies them at once.
            name_bytes, description_bytes = name.value or b"", description.value or b""
        return ResourceInfo(number.value, codec.decode(name_bytes)[0], codec.decode(description_bytes)[0])

    def lookup(
        self,
        word: Union[str, bytes],
        chain: Optional[Chain] = None,
        *,
        errors: str = "strict",
        capacity: Optional[int] = None,
    ) -> List[Record]:
        """Every record for word: first from chain (a Chain, searched with the
        word's UTF-8 form), then from the system dictionary, if one is loaded.

        word is a str, encoded to the host code page with errors ("strict"
        refuses a character that the page lacks, "replace" looks it up as
        "?", as the loader stored it), or bytes already in the host code page.
        capacity: the size of the first record array. By default the lookup
        uses the library's own array, which it keeps from call to call; when
        the library asks for more, the array grows and the lookup is asked
        again.

        An exception raised inside the chain's compare callback (such as a
        KeyboardInterrupt) is raised here once the library call returns.
        """
        return self._lookup(word, chain, errors, capacity, None)

    def _lookup(self, word: Union[str, bytes], chain: Optional[Chain], errors: str,
                capacity: Optional[int], token: Optional[object]) -> List[Record]:
        """lookup(); with a token, only while the system dictionary that
        holds it is open (checked under the lock)."""
        if type(word) is str:
            data = _charmap_encode(word, errors, _ENCODING_TABLE)[0]
        else:
            data = _host_word(word, errors)
        if b"\0" in data:
            raise ValueError("a word cannot hold a NUL character")
        if chain is None:
            handle = self._no_chain_ref
        else:
            if chain.stdcall != self.stdcall:
                raise ValueError(
                    "the chain's compare callback was made for %s, the library %s uses %s"
                    % (_convention(chain.stdcall), self.path, _convention(self.stdcall))
                )
            handle = chain._handle_ref
        with self.lock:  # every round sees the same system dictionary
            if token is not None and self._open_token is not token:
                raise NotOpenError("the system dictionary is not open")
            if capacity is None:
                # The common case in one call: the kept array was large enough.
                records = self._records
                count = self._count
                count.value = len(records)
                if chain is None:
                    status = self._lookup_call(data, handle, 0, 0, self._records_ref, self._count_ref)
                else:
                    status = self._call_with_callbacks(data, handle, self._records_ref)
                if status == 0 and (chain is None or not chain._pending):
                    filled = count.value
                    if not filled:
                        return []
                    result = unpack_records(records, filled)
                    if chain is not None and chain._long:
                        chain._restore_headwords(data, result)
                    return result
                size = len(records)
            else:
                size = min(max(int(capacity), 0), _UINT32_MAX)
                status = None
            return self._lookup_rounds(word, data, handle, chain, size, capacity, status)

    def _call_with_callbacks(self, data: bytes, handle: Any, records: Any) -> int:
        """The lookup's call for a chain, whose callbacks run Python code.
        REQUIRES: the lock is held."""
        self._calling = True
        try:
            status: int = self._lookup_call(data, handle, 0, 0, records, self._count_ref)
        finally:
            self._calling = False
            token, self._close_after_call = self._close_after_call, None
            if token is not None and token is self._open_token:
                self.dll.DictDB_CleanUpSysDict()
                self._open_token = None
                self._open_ref = None
        return status

    def _lookup_rounds(self, word: Union[str, bytes], data: bytes, handle: Any, chain: Optional[Chain],
                       size: int, capacity: Optional[int], status: Optional[int]) -> List[Record]:
        """The lookup when the array must grow, a callback raised or the call
        failed. REQUIRES: the lock is held; status is the first round's, or
        None when no round has run."""
        records = self._records if status is not None else (abi.StemSourceRecord * size)()
        count = self._count
        while True:
            if status is None:
                count.value = size
                if chain is None:
                    status = self._lookup_call(data, handle, 0, 0, ctypes.byref(records), self._count_ref)
                else:
                    status = self._call_with_callbacks(data, handle, ctypes.byref(records))
            if chain is not None and chain._pending:
                chain._raise_pending()
            if status == _E_ARGUMENT and size < count.value:
                # The count is what was needed so far, not the total: grow
                # at least twofold so that long lists take few rounds.
                size = min(max(count.value, size * 2), _UINT32_MAX)
                records = (abi.StemSourceRecord * size)()
                if capacity is None and size <= _KEPT_RECORDS:
                    self._records = records
                    self._records_ref = ctypes.byref(records)
                status = None
                continue
            break
        if status != 0:
            raise LookupFailedError("lookup of %r failed" % (word,), status)
        # Read under the lock: the next lookup writes the same array.
        result = unpack_records(records, count.value)
        if chain is not None and chain._long:
            chain._restore_headwords(data, result)
        return result


def _convention(stdcall: bool) -> str:
    return "stdcall" if stdcall else "cdecl"


def _host_word(word: Union[str, bytes], errors: str) -> bytes:
    if isinstance(word, str):
        data: bytes = codec.encode(word, errors)[0]
    elif isinstance(word, (bytes, bytearray)):
        data = bytes(word)
    else:
        raise TypeError("a word is a str or bytes in the host code page, not %s" % type(word).__name__)
    if b"\0" in data:
        raise ValueError("a word cannot hold a NUL character")
    return data


_libraries: Dict[str, Library] = {}  # loaded file -> Library
_libraries_lock = threading.RLock()


def _before_fork() -> None:
    # Every lock is taken, so that no thread is inside a call (or inside the
    # table of libraries) while the process is copied.
    _libraries_lock.acquire()
    for library in list(_libraries.values()):
        library.lock.acquire()


def _after_fork_in_parent() -> None:
    for library in reversed(list(_libraries.values())):
        library.lock.release()
    _libraries_lock.release()


def _after_fork_in_child() -> None:
    # The child has only the thread that forked; fresh locks, since the
    # copies are held by it and a threading.RLock cannot be trusted across
    # fork on every Python the package supports.
    global _libraries_lock
    _libraries_lock = threading.RLock()
    for library in _libraries.values():
        library.lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(
        before=_before_fork, after_in_parent=_after_fork_in_parent, after_in_child=_after_fork_in_child
    )


def _open(name: str, origin: str, stdcall: bool) -> Library:
    if stdcall:
        factory = getattr(ctypes, "WinDLL", None)
        if factory is None:
            raise ValueError("stdcall libraries exist only on Windows")
    else:
        factory = ctypes.CDLL
    dll = factory(name)
    for export in abi.EXPORTS:
        if not hasattr(dll, export):
            raise OSError("%s does not export %s: it is not a KivDict library" % (name, export))
    path = _loaded_file(dll, name)
    library = _libraries.get(path)
    if library is None:
        library = _libraries[path] = Library(dll, path, origin, stdcall)
    elif library.stdcall != stdcall:
        raise ValueError("%s is already loaded as a %s library" % (path, _convention(library.stdcall)))
    return library


def load_library(path: Union[str, "os.PathLike[str]", None] = None, *, stdcall: bool = False) -> Library:
    """Loads the library: from path when given, else from $KIVDICT_LIBRARY
    when set, else the installed one. Raises LibraryNotFoundError saying what
    was tried and why it failed. Loading the same file again (by any name)
    returns the same Library.

    stdcall: True for a 32-bit Windows DLL built with KIVDICT_STDCALL; the
    exports are then called, and the chains' compare callbacks made, with
    __stdcall. The library cannot tell which convention it was built with.
    """
    hint = ""
    if path is not None:
        candidates = [(os.fspath(path), "explicit path")]
    elif os.environ.get(ENV_VAR):
        candidates = [(os.environ[ENV_VAR], ENV_VAR)]
    else:
        candidates = []
        found = ctypes.util.find_library("kivdict")
        if found:
            candidates.append((found, "installed library"))
        candidates += [(name, "installed library") for name in _INSTALLED_NAMES if name != found]
        hint = "; give a path or set %s to the library's file" % ENV_VAR
    failures = []
    for name, origin in candidates:
        try:
            with _libraries_lock:
                return _open(name, origin, stdcall)
        except OSError as error:
            failures.append("  %s (%s): %s" % (name, origin, error))
    raise LibraryNotFoundError("no KivDict library could be loaded%s. Tried:\n%s" % (hint, "\n".join(failures)))


_default: Optional[Library] = None


def default_library() -> Library:
    """The library that calls without an explicit one use: loaded on first
    use with load_library()."""
    global _default
    if _default is None:
        library = load_library()
        with _libraries_lock:
            if _default is None:
                _default = library
    return _default
