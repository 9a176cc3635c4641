"""KivDict from Python: load a system dictionary, look words up, build
dictionaries of the host's own, over the library's C interface with ctypes.

    import kivdict

    with kivdict.SystemDictionary("dicts/*.kdd") as system:
        for record in system.lookup("Käse"):
            print(record.num0, record.text1)

Texts cross the interface in the library's host code page, registered here
as the codec "kivdict-host"; words and results are str on the Python side.
The library is found as load_library() describes: an explicit path, the
environment variable KIVDICT_LIBRARY, or the installed library.
"""

from . import abi, codec
from .chain import Chain
from .codec import NAME as HOST_CODEC
from .errors import (
    AlreadyOpenError,
    KivDictError,
    LibraryNotFoundError,
    LoadError,
    LookupFailed,
    LookupFailedError,
    NotOpenError,
    ProgrammingError,
)
from .library import ENV_VAR, Library, default_library, load_library
from .records import Entry, Record, ResourceInfo
from .status import Status
from .system import SystemDictionary

codec.register()

# The header's KIVDICT_VERSION_STRING; tests/test_layout.py holds it to the
# header.
__version__ = "0.1.0"

__all__ = [
    "AlreadyOpenError",
    "Chain",
    "ENV_VAR",
    "Entry",
    "HOST_CODEC",
    "KivDictError",
    "Library",
    "LibraryNotFoundError",
    "LoadError",
    "LookupFailed",
    "LookupFailedError",
    "NotOpenError",
    "ProgrammingError",
    "Record",
    "ResourceInfo",
    "Status",
    "SystemDictionary",
    "abi",
    "default_library",
    "load_library",
]
