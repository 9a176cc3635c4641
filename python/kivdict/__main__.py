"""python3 -m kivdict: says which KivDict library the package loads, or why none."""

from __future__ import annotations

import sys

from . import LibraryNotFoundError, load_library


def main() -> int:
    """Prints the library's path, how it was found and its resource
    information; returns the exit status (1 when no library loads)."""
    try:
        library = load_library()
    except LibraryNotFoundError as error:
        print(error, file=sys.stderr)
        return 1
    print("library  %s" % library.path)
    print("found as %s" % library.origin)
    print("resource %s" % (library.resource_info(),))
    return 0


if __name__ == "__main__":
    sys.exit(main())
