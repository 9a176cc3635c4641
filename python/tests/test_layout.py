"""The ctypes structs against the C header, as this machine's C compiler lays
them out: every field's offset and size, and every struct's size."""

import ctypes
import os
import re
import shutil
import subprocess

import pytest

from kivdict import abi

STRUCTS = [abi.DictTree, abi.DictTreeNode, abi.StemSourceEntry, abi.HeadwordRecord, abi.DictHandle, abi.StemSourceRecord]


def _c_layout(tmp_path):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.fail("no C compiler to lay out the header with")
    lines = ['#include <stdio.h>', '#include "kivdict/kivdict.h"', "int main(void) {"]
    for struct in STRUCTS:
        name = struct.__name__
        lines.append('  printf("%s - %%zu %%zu\\n", sizeof(%s), _Alignof(%s));' % (name, name, name))
        for field, _ in struct._fields_:
            lines.append(
                '  printf("%s %s %%zu %%zu\\n", offsetof(%s, %s), sizeof(((%s *)0)->%s));'
                % (name, field, name, field, name, field)
            )
    lines += ["  return 0;", "}"]
    source = tmp_path / "layout.c"
    source.write_text("\n".join(lines) + "\n")
    program = tmp_path / "layout"
    subprocess.run(
        [compiler, "-std=c11", "-I", os.environ["KIVDICT_INCLUDE_DIR"], str(source), "-o", str(program)],
        check=True,
    )
    output = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    return {tuple(line.split()[:2]): tuple(map(int, line.split()[2:])) for line in output.splitlines()}


def test_structs_match_the_header(tmp_path):
    c = _c_layout(tmp_path)
    ours = {}
    for struct in STRUCTS:
        name = struct.__name__
        ours[(name, "-")] = (ctypes.sizeof(struct), ctypes.alignment(struct))
        for field, _ in struct._fields_:
            descriptor = getattr(struct, field)
            ours[(name, field)] = (descriptor.offset, descriptor.size)
    assert ours == c
    assert ctypes.sizeof(abi.StemSourceRecord) == 1252



def _header_facts(tmp_path, names):
    """The values of the header's status macros and its version, as the C
    compiler sees them."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.fail("no C compiler to read the header with")
    lines = ['#include <stdio.h>', '#include "kivdict/kivdict.h"', "int main(void) {"]
    for name in names:
        lines.append('  printf("%s %%ld\\n", (long)%s);' % (name, name))
    lines += ['  printf("version %s\\n", KIVDICT_VERSION_STRING);', "  return 0;", "}"]
    source = tmp_path / "facts.c"
    source.write_text("\n".join(lines) + "\n")
    program = tmp_path / "facts"
    subprocess.run(
        [compiler, "-std=c11", "-I", os.environ["KIVDICT_INCLUDE_DIR"], str(source), "-o", str(program)],
        check=True,
    )
    output = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in output.splitlines())


def test_status_codes_and_version_match_the_header(tmp_path):
    import kivdict
    from kivdict import Status

    header = open(os.path.join(os.environ["KIVDICT_INCLUDE_DIR"], "kivdict", "kivdict.h")).read()
    defined = re.findall(r"^#define (KIVDICT_(?:OK|E_[A-Z_]+)) \(\(KivDictStatus\)", header, re.M)
    assert [status.c_name for status in Status] == defined
    facts = _header_facts(tmp_path, defined)
    assert {status.c_name: str(int(status)) for status in Status} == {
        name: facts[name] for name in defined
    }
    assert kivdict.__version__ == facts["version"]
