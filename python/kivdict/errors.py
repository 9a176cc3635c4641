"""The package's exceptions: one root, KivDictError, for everything the
package raises on its own account.

    KivDictError
        LoadError               DictDB_InitSysDict did not load the pattern
        LookupFailedError       the lookup failed (also named LookupFailed)
        LibraryNotFoundError    no library could be loaded; also an OSError
        ProgrammingError        the package was used in a way it refuses
            AlreadyOpenError    a second system dictionary; also a RuntimeError
            NotOpenError        a call on a closed one; also a RuntimeError

The second bases are those the classes had before the root existed, so that
``except RuntimeError`` and ``except OSError`` clauses go on catching them.

Every exception keeps ``message`` (the text without the status), ``code``
(the int the library returned, or None) and ``status`` (its Status member,
or None), and pickles with all three, so that it crosses process boundaries
(multiprocessing) whole.
"""

from __future__ import annotations

from typing import Any, Optional, Tuple

from .status import Status


def _int32(code: int) -> int:
    """code's low 32 bits as a signed int, as the exports return it."""
    bits = code & 0xFFFFFFFF
    return bits - (1 << 32) if bits >= (1 << 31) else bits


class KivDictError(Exception):
    """The root of every exception the package raises.

    message: what failed, without the status.
    code:    the int the library returned, or None when no call failed.
    status:  the Status member of code, or None (no code, or a value that
             the header does not know).
    """

    message: str
    code: Optional[int]
    status: Optional[Status]

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        self.message = message
        self.code = None if code is None else _int32(int(code))
        self.status = None if self.code is None else Status.from_code(self.code)
        if self.code is None:
            text = message
        elif self.status is not None:
            text = "%s: %s" % (message, self.status.describe())
        else:
            text = "%s: unknown status %d" % (message, self.code)
        super().__init__(text)

    def __reduce__(self) -> Tuple[Any, ...]:
        # The default would call the class with the formatted text alone and
        # lose the code; OSError's own would pass its arguments as errno.
        return _rebuild, (type(self), self.message, self.code, dict(self.__dict__))


def _rebuild(cls: type, message: str, code: Optional[int], state: dict) -> KivDictError:
    error: KivDictError = cls.__new__(cls)
    KivDictError.__init__(error, message, code)
    error.__dict__.update(state)
    return error


class LoadError(KivDictError):
    """DictDB_InitSysDict did not load the pattern's files.

    failed_files: the paths of the files that failed to load, when the
    package could tell them (see SystemDictionary), else an empty tuple."""

    failed_files: Tuple[str, ...] = ()


class LookupFailedError(KivDictError):
    """SQLDictDB_GetAllDEStemSourceEntries failed."""


LookupFailed = LookupFailedError
"""The former name of LookupFailedError, kept for existing except clauses."""


class LibraryNotFoundError(KivDictError, OSError):
    """No KivDict library could be loaded; the message says what was tried."""


class ProgrammingError(KivDictError):
    """The package was used in a way that it refuses, as sqlite3's
    ProgrammingError is raised for a closed connection."""


class AlreadyOpenError(ProgrammingError, RuntimeError):
    """A second system dictionary was opened while one is open: the library
    keeps one system dictionary per process."""


class NotOpenError(ProgrammingError, RuntimeError):
    """A system dictionary that is not open (never opened, or closed) was
    asked to look up or report."""
