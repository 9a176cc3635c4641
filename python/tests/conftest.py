"""Shared fixtures: the build's library, its tool and the sample set, named by
the environment that scripts/test-python sets."""

import json
import os
import subprocess

import pytest

import kivdict

NEEDED = ("KIVDICT_LIBRARY", "KIVDICT_TOOL", "KIVDICT_SAMPLE_DIR", "KIVDICT_INCLUDE_DIR")


def pytest_configure(config):
    missing = [name for name in NEEDED if not os.environ.get(name)]
    if missing:
        raise pytest.UsageError(
            "%s not set: run the tests with scripts/test-python [BUILD_DIR]" % ", ".join(missing)
        )


@pytest.fixture(scope="session")
def library():
    return kivdict.load_library(os.environ["KIVDICT_LIBRARY"])


@pytest.fixture(autouse=True)
def no_system_dictionary_left_open(library):
    """Each test starts and ends with the library's process-wide state empty."""
    assert library.system_dictionary is None
    yield
    left = library.system_dictionary
    if left is not None:
        left.close()
        pytest.fail("the test left the system dictionary %r open" % (left.pattern,))


@pytest.fixture(scope="session")
def sample_pattern():
    return os.path.join(os.environ["KIVDICT_SAMPLE_DIR"], "*.kdd")


def write_source(path, records, header=None):
    """A JSON Lines source: an optional header line, then one line a headword."""
    with open(path, "w", encoding="utf-8") as out:
        if header is not None:
            out.write(json.dumps(header, ensure_ascii=False) + "\n")
        for headword, entries in records:
            out.write(json.dumps({"headword": headword, "entries": entries}, ensure_ascii=False) + "\n")


@pytest.fixture
def pack(tmp_path):
    """pack(name, records, header=None): a dictionary file packed by the tool
    into tmp_path/dicts; returns its path."""
    folder = tmp_path / "dicts"
    folder.mkdir(exist_ok=True)

    def pack(name, records, header=None):
        source = tmp_path / (name + ".jsonl")
        write_source(source, records, header)
        target = folder / (name + ".kdd")
        subprocess.run([os.environ["KIVDICT_TOOL"], "pack", str(source), str(target)], check=True)
        return target

    return pack
