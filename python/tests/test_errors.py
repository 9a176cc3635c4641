"""The exceptions: one root with the old bases kept, the closed-object error,
the renamed lookup error, and every exception whole after pickling, also
through a multiprocessing pool."""

import multiprocessing
import pickle

import pytest

import kivdict
from kivdict import (
    AlreadyOpenError,
    KivDictError,
    LibraryNotFoundError,
    LoadError,
    LookupFailed,
    LookupFailedError,
    NotOpenError,
    ProgrammingError,
    Status,
    SystemDictionary,
)


@pytest.mark.parametrize(
    "cls, old_base",
    [
        (LoadError, KivDictError),
        (LookupFailedError, KivDictError),
        (AlreadyOpenError, RuntimeError),
        (NotOpenError, RuntimeError),
        (LibraryNotFoundError, OSError),
    ],
)
def test_one_root_and_the_old_bases(cls, old_base):
    assert issubclass(cls, KivDictError) and issubclass(cls, old_base)
    # Every exception that the package exports is under the root.
    for name in kivdict.__all__:
        value = getattr(kivdict, name)
        if isinstance(value, type) and issubclass(value, BaseException):
            assert issubclass(value, KivDictError), name
    assert LookupFailed is LookupFailedError
    assert issubclass(NotOpenError, ProgrammingError) and issubclass(AlreadyOpenError, ProgrammingError)


def test_raised_errors_are_under_the_root(library, sample_pattern, tmp_path):
    with pytest.raises(KivDictError) as raised:
        kivdict.load_library(tmp_path / "nowhere.so")
    assert isinstance(raised.value, LibraryNotFoundError) and isinstance(raised.value, OSError)
    system = SystemDictionary(sample_pattern, library=library)
    with pytest.raises(NotOpenError, match="not open"):
        system.lookup("Käse")
    with system:
        with pytest.raises(ProgrammingError, match="already open"):
            SystemDictionary(sample_pattern, library=library).open()


def failed_load(tmp_path, library):
    with pytest.raises(LoadError) as raised:
        SystemDictionary(tmp_path / "*.kdd", library=library).open()
    return raised.value


def errors(tmp_path, library):
    load = LoadError("loading 'x' failed", Status.E_LOAD)
    load.failed_files = ("x/b.kdd",)
    return [
        failed_load(tmp_path, library),
        load,
        LookupFailedError("lookup of 'Haus' failed", 0x82001001),
        LookupFailedError("odd", 12345),
        AlreadyOpenError("open twice"),
        NotOpenError("closed"),
        LibraryNotFoundError("no KivDict library could be loaded"),
        KivDictError("plain"),
    ]


def test_every_exception_pickles_with_its_message_code_and_status(tmp_path, library):
    for error in errors(tmp_path, library):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            copy = pickle.loads(pickle.dumps(error, protocol))
            assert type(copy) is type(error)
            assert (str(copy), copy.message, copy.code, copy.status) == (
                str(error), error.message, error.code, error.status), error
            assert copy.args == error.args
            assert getattr(copy, "failed_files", None) == getattr(error, "failed_files", None)
    assert errors(tmp_path, library)[0].status is Status.E_NO_MATCH


def raise_in_worker(tmp_path):
    raise failed_load(tmp_path, kivdict.load_library())


def test_a_pool_worker_that_raises_reports_the_error(tmp_path, library):
    context = multiprocessing.get_context("fork")
    pool = context.Pool(1)
    try:
        result = pool.apply_async(raise_in_worker, (tmp_path,))
        with pytest.raises(LoadError) as raised:
            result.get(timeout=60)
    finally:
        pool.terminate()
        pool.join()
    assert raised.value.status is Status.E_NO_MATCH and raised.value.code == 4
    assert "KIVDICT_E_NO_MATCH (4)" in str(raised.value)
