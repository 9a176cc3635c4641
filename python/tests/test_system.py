"""The system dictionary: the sample set, resource information, and what
goes wrong when loading or using it."""

import gc
import os
import warnings

import pytest

import kivdict
from kivdict import (AlreadyOpenError, Chain, Entry, LoadError, LookupFailed, NotOpenError, Record, ResourceInfo, Status,
                     SystemDictionary)

KAESE = [
    Record(1002, "Käse", "Käse", "", 1, "Substantiv", "Käse'||'Käses'||'Käse", "der",
           "Lebensmittel aus Milch", "Zum Frühstück gibt es Brot und Käse.", "Grundwortschatz", 2, 0),
    Record(2001, "Käse", "Käse", "", 1, "Substantiv", "Bergkäse'||'Frischkäse'||'Schafskäse", "der",
           "gereiftes Milchprodukt; zum Überbacken", "200 g Bergkäse kosten 3,49 €.", "Küche & Haushalt", 3, 0),
    Record(2002, "Käse", "käsen", "", 2, "Verb", "käst'||'käste'||'hat gekäst", "",
           "Käse herstellen", "", "Küche & Haushalt", 7, 0),
]

SAMPLE_INFO = ResourceInfo(
    7,
    "Grundwortschatz + Küche & Haushalt + Wirtschaft",
    "Häufige Wörter des Alltags ? eine kleine Auswahl - Kochen, Backen und Bœuf - Geld, Handel und Preise in €",
)

EMPTY_INFO = ResourceInfo(0, "(undefined)", "")


def test_sample_set(library, sample_pattern):
    assert library.resource_info() == EMPTY_INFO
    with SystemDictionary(sample_pattern, library=library) as system:
        assert system.status is Status.OK
        assert system.resource_info() == SAMPLE_INFO
        assert system.lookup("Käse") == KAESE
        # 0xBB in the host code page, which Python's cp858 reads as a box corner.
        [boeuf] = system.lookup("Bœuf")
        assert (boeuf.num0, boeuf.headword, boeuf.text14) == (2004, "Bœuf", "Boeuf")
        assert system.lookup(b"B\xbbuf") == [boeuf]
        # The loader stored the characters that the page lacks as "?".
        with pytest.raises(UnicodeEncodeError):
            system.lookup("Ćevapčići")
        [cevapcici] = system.lookup("Ćevapčići", errors="replace")
        assert (cevapcici.headword, cevapcici.text14, cevapcici.num12) == ("?evap?i?i", "Cevapcici", 2)
        assert system.lookup("Nirgendwo") == []
        assert system.lookup("") == []
    assert library.resource_info() == EMPTY_INFO
    assert library.lookup("Käse") == []


def test_reopening_after_close_starts_from_the_empty_state(library, sample_pattern):
    # Without the clean-up a second load would give every entry twice.
    for _ in range(2):
        with SystemDictionary(sample_pattern, library=library) as system:
            assert system.lookup("Käse") == KAESE
            assert system.resource_info() == SAMPLE_INFO


def test_version_1_files_keep_the_default_resource_information(library, pack):
    path = pack("v1", [("Haus", [{"num0": 1}])])
    with SystemDictionary(path, library=library) as system:
        assert system.resource_info() == EMPTY_INFO
        assert [r.num0 for r in system.lookup("Haus")] == [1]


def test_a_second_system_dictionary_while_one_is_open(library, sample_pattern, pack):
    other = pack("other", [("Haus", [{"num0": 1}])])
    first = SystemDictionary(sample_pattern, library=library)
    with first:
        with pytest.raises(AlreadyOpenError, match="already open.*one per process") as raised:
            SystemDictionary(other, library=library).open()
        assert sample_pattern in str(raised.value)
        with pytest.raises(AlreadyOpenError, match="this one"):
            first.open()
        # The failed attempts changed nothing.
        assert first.lookup("Käse") == KAESE
    with SystemDictionary(other, library=library) as second:
        assert [r.num0 for r in second.lookup("Haus")] == [1]


def test_closed_system_dictionary_refuses_calls(library, sample_pattern):
    system = SystemDictionary(sample_pattern, library=library)
    with pytest.raises(NotOpenError, match="not open"):
        system.lookup("Käse")
    assert repr(system) == "<kivdict.SystemDictionary %r closed on %s>" % (sample_pattern, library.path)
    with system:
        assert repr(system) == "<kivdict.SystemDictionary %r open on %s>" % (sample_pattern, library.path)
    system.close()  # closing twice does nothing
    with pytest.raises(NotOpenError, match="not open"):
        system.resource_info()


@pytest.mark.parametrize("in_a_cycle", [False, True])
def test_a_dropped_open_system_dictionary_closes_with_a_warning(library, sample_pattern, in_a_cycle):
    system = SystemDictionary(sample_pattern, library=library).open()
    if in_a_cycle:
        system.myself = system
    with pytest.warns(ResourceWarning, match="unclosed system dictionary"):
        del system
        gc.collect()
    assert library.system_dictionary is None and library.resource_info() == EMPTY_INFO
    with SystemDictionary(sample_pattern, library=library) as again:
        assert again.lookup("Käse") == KAESE
    # A closed one goes without a word.
    with warnings.catch_warnings():
        warnings.simplefilter("error", ResourceWarning)
        del again
        gc.collect()


def test_pattern_that_matches_nothing(library, tmp_path):
    with pytest.raises(LoadError) as raised:
        SystemDictionary(tmp_path / "*.kdd", library=library).open()
    assert raised.value.status is Status.E_NO_MATCH and raised.value.code == 4
    assert "KIVDICT_E_NO_MATCH (4)" in str(raised.value)
    assert library.system_dictionary is None


@pytest.mark.parametrize("allow_partial", [False, True])
def test_a_damaged_file_among_good_ones(library, pack, allow_partial):
    good = pack("a-good", [("Haus", [{"num0": 1}])], {"version": 2, "number": 3, "name": "Gut", "description": ""})
    pack("c-good", [("Haus", [{"num0": 2}]), ("Maus", [{"num0": 5}])],
         {"version": 2, "number": 2, "name": "Auch gut", "description": "zwei"})
    damaged = good.parent / "b-damaged.kdd"
    damaged.write_bytes(b"not a dictionary file at all")
    (good.parent / "d-empty.kdd").write_bytes(b"")
    failed = (str(damaged), str(good.parent / "d-empty.kdd"))
    pattern = os.path.join(good.parent, "*.kdd")
    # What the library loads for the pattern in one call.
    assert library.dll.DictDB_InitSysDict(os.fsencode(pattern)) == Status.E_LOAD
    loaded = (library.resource_info(), library.lookup("Haus"), library.lookup("Maus"))
    library.dll.DictDB_CleanUpSysDict()
    system = SystemDictionary(pattern, library=library, allow_partial=allow_partial)
    if not allow_partial:
        with pytest.raises(LoadError) as raised:
            system.open()
        assert raised.value.status is Status.E_LOAD and raised.value.failed_files == failed
        assert "b-damaged.kdd" in str(raised.value) and "a-good" not in str(raised.value)
        # What the good file loaded was released with the failure.
        assert not system.is_open and library.resource_info() == EMPTY_INFO
        assert library.lookup("Haus") == []
        return
    with system:
        assert system.status is Status.E_LOAD and system.failed_files == failed
        assert "2 files failed" in repr(system)
        # Loading file by file to find the failures left what one call loads.
        assert (system.resource_info(), system.lookup("Haus"), system.lookup("Maus")) == loaded
        assert (loaded[0].number, loaded[0].name) == (3, "Gut + Auch gut")
        assert [r.num0 for r in loaded[1]] == [1, 2]


@pytest.mark.parametrize(
    "word, error",
    [("Ha\0us", ValueError), (b"Ha\0us", ValueError), (42, TypeError), (None, TypeError), ("Ha≠us", UnicodeEncodeError)],
)
def test_words_refused_before_the_call(library, word, error):
    with pytest.raises(error):
        library.lookup(word)


def test_status_codes_carry_the_headers_values_and_meanings(library):
    assert [int(s) for s in Status] == [0, 4, 7, -1, 0x82001001 - 2**32, 0x81001005 - 2**32]
    assert Status.E_ARGUMENT.hex == "0x82001001" and Status.E_ARGUMENT.c_name == "KIVDICT_E_ARGUMENT"
    assert Status.E_LOAD.describe() == "KIVDICT_E_LOAD (7): a dictionary file cannot be opened or its header fails"
    assert Status.E_NO_HANDLE.describe().startswith("KIVDICT_E_NO_HANDLE (0x81001005): ")
    assert Status.from_code(0x82001001) is Status.E_ARGUMENT and Status.from_code(5) is None
    # The library's fixed answers.
    assert library.dll.DictDB_InitSysDictPg() == Status.E_LOAD
    for stub in ("SQLDictDB_OpenDict", "SQLDictDB_OpenDictList", "SQLDictDB_GetHandle",
                 "SQLDictDB_CloseDictList", "SQLDictDB_CloseAllDicts"):
        assert getattr(library.dll, stub)() == Status.E_NOT_PROVIDED, stub


def test_lookup_failures_raise_with_the_code(library, monkeypatch):
    # A lookup that fails without asking for more room (here: no memory for
    # the search key) is raised, not retried.
    def fails(word, handle, unused3, unused4, records, count):
        return Status.E_ARGUMENT

    monkeypatch.setattr(library, "_lookup_call", fails)
    with pytest.raises(LookupFailed) as raised:
        library.lookup("Haus")
    assert raised.value.status is Status.E_ARGUMENT and isinstance(raised.value, kivdict.KivDictError)
    assert "lookup of 'Haus' failed: KIVDICT_E_ARGUMENT (0x82001001)" in str(raised.value)


def test_a_system_dictionary_collected_during_a_lookup_closes_after_it(library, sample_pattern, monkeypatch):
    # The chain's callback runs Python code inside the library's lookup, so
    # the collector may run there and drop an open system dictionary; closing
    # it then would free what the lookup is reading.
    system = SystemDictionary(sample_pattern, library=library).open()
    system.myself = system
    chain = Chain({"Haus": [Entry(num0=1)]}, library=library)
    real = Chain._order
    seen = []

    def order(self, item, key):
        if not seen:
            seen.append(library._open_token is not None)
            with pytest.warns(ResourceWarning, match="unclosed system dictionary"):
                gc.collect()
            seen.append(library._open_token is not None)
        return real(self, item, key)

    del system
    monkeypatch.setattr(Chain, "_order", order)
    assert library.lookup("Käse", chain) == KAESE
    # It was still open while the library ran, and is closed after.
    assert seen == [True, True] and library._open_token is None
    assert library.resource_info() == EMPTY_INFO and library.lookup("Käse") == []


def test_close_and_open_inside_a_lookup_wait_for_the_library(library, sample_pattern, monkeypatch):
    system = SystemDictionary(sample_pattern, library=library).open()
    chain = Chain({"Haus": [Entry(num0=1)]}, library=library)
    real = Chain._order
    inside = []

    def order(self, item, key):
        if not inside:
            system.close()
            inside.append(system.is_open)
            with pytest.raises(kivdict.ProgrammingError, match="inside a lookup"):
                SystemDictionary(sample_pattern, library=library).open()
        return real(self, item, key)

    monkeypatch.setattr(Chain, "_order", order)
    assert library.lookup("Käse", chain) == KAESE
    assert inside == [True] and not system.is_open and library.lookup("Käse") == []
