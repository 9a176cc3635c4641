"""python3 -m kivdict: says which KivDict library the package loads, or why none."""

import sys

from . import LibraryNotFoundError, load_library


def main():
    try:
        library = load_library()
    except LibraryNotFoundError as error:
        print(error, file=sys.stderr)
        return 1
    print("library  %s" % library.path)
    print("found as %s" % library.origin)
    print("resource %s" % (library.resource_info(),))
    return 0


sys.exit(main())
