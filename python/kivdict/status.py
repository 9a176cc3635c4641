"""The library's status codes and the exceptions that carry them.

The codes, their values and meanings come from status_codes.json beside this
file, the table that the kivdict tool's build also reads and holds to the
public header's macros.
"""

import enum
import json
import pkgutil
from typing import TYPE_CHECKING


def _int32(code):
    """code's low 32 bits as a signed int, as the exports return it."""
    bits = code & 0xFFFFFFFF
    return bits - (1 << 32) if bits >= (1 << 31) else bits


_PREFIX = "KIVDICT_"
_CODES = json.loads(pkgutil.get_data(__name__, "status_codes.json").decode("utf-8"))["codes"]


class _StatusCode(enum.IntEnum):
    """What every status code has; Status below holds the codes."""

    def __new__(cls, value, meaning):
        member = int.__new__(cls, value)
        member._value_ = value
        member.meaning = meaning
        return member

    @property
    def c_name(self):
        """The header's name, such as "KIVDICT_E_LOAD"."""
        return _PREFIX + self.name

    @property
    def hex(self):
        """The code's 32 bits, as the header writes them: "0x82001001"."""
        return "0x%08X" % (self.value & 0xFFFFFFFF)

    def describe(self):
        """ "KIVDICT_E_LOAD (7): a dictionary file cannot be opened ..." """
        value = self.hex if self.value < -1 else str(self.value)
        return "%s (%s): %s" % (self.c_name, value, self.meaning)

    @classmethod
    def from_code(cls, code):
        """The member for a code, or None for a value that is no status code."""
        try:
            return cls(_int32(code))
        except ValueError:
            return None


# Built from the table at run time; to a type checker it is the class that
# every member is an instance of.
if TYPE_CHECKING:
    Status = _StatusCode
else:
    Status = _StatusCode(
        "Status",
        [(code["name"][len(_PREFIX):], (_int32(int(code["value"], 0)), code["meaning"]))
         for code in _CODES],
        module=__name__,
        qualname="Status",
    )
Status.__doc__ = """A status code of the C interface, with the header's meaning.

The values are those the exports return as signed 32-bit integers, so
KIVDICT_E_ARGUMENT (0x82001001) is the negative int it is in C; ``hex``
gives the familiar form.
"""


class KivDictError(Exception):
    """A call of the library failed; ``code`` is the int it returned and
    ``status`` its Status member (None for a value the header does not know)."""

    def __init__(self, message, code):
        self.code = _int32(int(code))
        self.status = Status.from_code(self.code)
        if self.status is not None:
            detail = self.status.describe()
        else:
            detail = "unknown status %d" % self.code
        super().__init__("%s: %s" % (message, detail))


class LoadError(KivDictError):
    """DictDB_InitSysDict did not load the pattern's files."""


class LookupFailed(KivDictError):
    """SQLDictDB_GetAllDEStemSourceEntries failed."""


class AlreadyOpenError(RuntimeError):
    """A second system dictionary was opened while one is open: the library
    keeps one system dictionary per process."""


class LibraryNotFoundError(OSError):
    """No KivDict library could be loaded; the message says what was tried."""
