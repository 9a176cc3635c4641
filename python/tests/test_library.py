"""Finding the library: an explicit path, KIVDICT_LIBRARY, the installed
library, and what is said when none loads."""

import ctypes.util
import os
import subprocess
import sys

import pytest

import kivdict
from kivdict import LibraryNotFoundError, load_library

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(kivdict.__file__)))


def run_main(env_changes):
    """python3 -m kivdict in a fresh process, with env_changes (None removes)."""
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONIOENCODING="utf-8")
    for name, value in env_changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return subprocess.run([sys.executable, "-m", "kivdict"], env=env, capture_output=True, text=True)


def test_one_library_per_loaded_file(library, tmp_path):
    link = tmp_path / "libkivdict-link.so"
    link.symlink_to(os.environ["KIVDICT_LIBRARY"])
    # The same file by another name is the same library, with the same state
    # and the same guard of its system dictionary.
    assert load_library(link) is library
    assert library.path == os.path.realpath(os.environ["KIVDICT_LIBRARY"])
    assert library.describe().startswith(library.path)


def test_an_explicit_path_that_does_not_load(tmp_path):
    missing = tmp_path / "nowhere" / "libkivdict.so.0"
    with pytest.raises(LibraryNotFoundError) as raised:
        load_library(missing)
    message = str(raised.value)
    assert str(missing) in message and "explicit path" in message and "KIVDICT_LIBRARY (" not in message


def test_a_library_that_is_not_kivdict():
    other = ctypes.util.find_library("m")
    with pytest.raises(LibraryNotFoundError, match="does not export DictDB_InitSysDict"):
        load_library(other)


def test_the_environment_variable_names_the_library():
    result = run_main({})
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[:2] == [
        "library  " + os.path.realpath(os.environ["KIVDICT_LIBRARY"]),
        "found as KIVDICT_LIBRARY",
    ]


def test_a_bad_environment_variable_is_not_passed_over(tmp_path):
    result = run_main({"KIVDICT_LIBRARY": str(tmp_path / "gone.so"), "LD_LIBRARY_PATH": os.path.dirname(os.environ["KIVDICT_LIBRARY"])})
    assert result.returncode == 1
    assert "gone.so (KIVDICT_LIBRARY)" in result.stderr


@pytest.mark.skipif(sys.platform == "win32", reason="the installed library is found by the system's loader")
def test_the_installed_library_or_why_none():
    # Found the way the system's loader finds an installed library, here
    # through LD_LIBRARY_PATH.
    build_lib = os.path.dirname(os.environ["KIVDICT_LIBRARY"])
    result = run_main({"KIVDICT_LIBRARY": None, "LD_LIBRARY_PATH": build_lib})
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[1] == "found as installed library"
    assert os.path.realpath(os.environ["KIVDICT_LIBRARY"]) in result.stdout
    if ctypes.util.find_library("kivdict"):
        return  # installed on this machine: there is no "none" to see
    result = run_main({"KIVDICT_LIBRARY": None, "LD_LIBRARY_PATH": None})
    assert result.returncode == 1
    assert "no KivDict library could be loaded; give a path or set KIVDICT_LIBRARY" in result.stderr
    assert "libkivdict.so.0 (installed library): " in result.stderr
