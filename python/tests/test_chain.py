"""Host-built chains: the blocks in the header's layout, the walk along the
chain, the record fields, the growth of the record array, and lifetimes."""

import gc
import random
import threading
import time

import pytest

from kivdict import Chain, Entry, Status, SystemDictionary, abi
from kivdict.chain import TEXT_LIMITS


def nums(records):
    return [r.num0 for r in records]


def test_a_large_tree_finds_every_headword_and_nothing_else(library):
    # Prefixes of each other, bytes from 0x80 on (unsigned order), the empty
    # headword, and bytes stored as they are.
    random.seed(17)
    alphabet = "aäbzßœŒ€é'|"
    words = {"", "Haus", "Hausboot", "Haus boot", "z", "ä", "Straße", "Œuvre"}
    while len(words) < 700:
        words.add("".join(random.choice(alphabet) for _ in range(random.randint(1, 8))))
    words = sorted(words)
    chain = Chain({w: [Entry(num0=i, text1=w)] for i, w in enumerate(words)}, library=library)
    for i, w in enumerate(words):
        [record] = library.lookup(w, chain)
        assert (record.num0, record.headword, record.text1) == (i, w, w)
    for missing in ("Hau", "Hausboo", "Hausboote", "Haus ", "zz", "x", "ä" * 9):
        assert missing in words or library.lookup(missing, chain) == []


def test_the_walk_along_the_chain(library):
    e = lambda n: [Entry(num0=n)]
    cases = [
        # A handle without a tree finds nothing and the walk goes on.
        ((None, {"Haus": e(2)}), [2]),
        # The first dictionary that has the headword ends the walk ...
        (({"Maus": e(1)}, {"Haus": e(2)}, {"Haus": e(3)}), [2]),
        # ... even when its entry list is empty.
        (({"Haus": []}, {"Haus": e(3)}), []),
        (({}, {"Maus": e(1)}), []),
        ((), []),
    ]
    for dictionaries, expected in cases:
        assert nums(library.lookup("Haus", Chain(*dictionaries, library=library))) == expected, dictionaries


def test_record_fields_from_a_host_entry(library):
    entry = Entry(
        num0=0xFFFFFFFF, num2=0x12345, num9=0xFFFF0001, num12=0x10002, num11=5, num13=6,
        text1="ä" * 100,          # 200 bytes of UTF-8: cut to 99 characters, not inside one
        text3=b"\xff\xfe",        # not UTF-8: stored and returned as bytes
        text4="Weg '|' Gehsteig",
        text5="x" * 60,           # cut at 49 bytes
        text6=None,
        text7="Œuvre ≠ ok",       # the page lacks "≠"
        text8="",
        text10="never returned",
        text14="Straße",
    )
    [r] = library.lookup("Wort", Chain({"Wort": [entry]}, library=library))
    assert (r.num0, r.num2, r.num9, r.num12) == (0xFFFFFFFF, 0x2345, 1, 2)
    assert r.text1 == "ä" * 99
    assert r.text3 == "\u00a0\u25a0"
    assert (r.text4, r.text5, r.text6, r.text7, r.text8, r.text14) == (
        "Weg '||' Gehsteig", "x" * 49, "", "Œuvre ? ok", "", "Straße")


def test_chain_and_system_dictionary_records_grow_the_array(library, pack, monkeypatch):
    # Five entries in the chain, then forty in the system dictionary: however
    # small the first array, the lookup grows it until everything fits.
    path = pack("many", [("Haus", [{"num0": 100 + i, "text7": "Satz %d" % i} for i in range(40)])])
    chain = Chain({"Haus": [Entry(num0=i, text7="Satz %d" % i) for i in range(5)]}, library=library)
    expected = list(range(5)) + list(range(100, 140))
    real = library._lookup_call
    calls = []

    def spy(word, handle, unused3, unused4, records, count):
        capacity = count._obj.value
        status = real(word, handle, unused3, unused4, records, count)
        calls.append((capacity, status, count._obj.value))
        return status

    monkeypatch.setattr(library, "_lookup_call", spy)
    with SystemDictionary(path, library=library) as system:
        for capacity in (0, 1, 2, 5, 6, 44, 45, 1000):
            calls.clear()
            records = system.lookup("Haus", chain, capacity=capacity)
            assert nums(records) == expected and [r.text7 for r in records[:2]] == ["Satz 0", "Satz 1"]
            # Each round was asked for more than it had, and got at least that.
            for (had, status, asked), (then, _, _) in zip(calls, calls[1:]):
                assert status == Status.E_ARGUMENT and had < asked <= then
            assert calls[-1][1] == Status.OK and calls[-1][2] == 45
            # It grows at least twofold, not one record a round.
            assert len(calls) <= 2 + len(expected).bit_length(), calls


def test_the_chain_owns_every_block(library):
    # Everything given to the chain is temporary; after a collection and some
    # churn of the heap the chain's blocks must still be what it built.
    def build():
        mapping = {"Haus%d" % i: [{"num0": i, "text1": "Text %d" % i}] for i in range(50)}
        chain = Chain(dict(mapping), {"Maus": [Entry(num0=99)]}, library=library)
        mapping.clear()
        return chain

    chain = build()
    gc.collect()
    churn = [bytes([i % 256]) * 64 for i in range(20000)]
    del churn
    gc.collect()
    assert [(r.num0, r.text1) for r in library.lookup("Haus7", chain)] == [(7, "Text 7")]
    assert nums(library.lookup("Maus", chain)) == [99]


@pytest.mark.parametrize(
    "dictionary, error, message",
    [
        ({"a": [], b"a": []}, ValueError, "given twice"),
        ({"a\0b": []}, ValueError, "NUL"),
        ({"a": [Entry(text4="x\0y")]}, ValueError, "text4 cannot hold a NUL"),
        ({"a": [Entry(num0=-1)]}, ValueError, "num0 must be an integer"),
        ({"a": [Entry(num9=2**32)]}, ValueError, "num9 must be an integer"),
        ({"a": [Entry(num2="1")]}, ValueError, "num2 must be an integer"),
        ({"a": [{"num0": 1, "text2": "x"}]}, TypeError, "text2"),
        ({"a": [7]}, TypeError, "must be an Entry or a mapping"),
        ({"a": Entry()}, TypeError, "must be a list of entries"),
        ({"a": [Entry(text1=3)]}, TypeError, "text1 must be a str or bytes"),
        ({3: []}, TypeError, "a headword must be a str or bytes"),
        # Headwords that no lookup could find, or that no record could carry.
        ({"Ćevapčići": []}, ValueError, "'Ć', which the host code page lacks"),
        ({"Straße ╗": []}, ValueError, "'╗', which the host code page lacks"),
        ({b"\xff\xfe": []}, ValueError, "is not UTF-8"),
        (["a"], TypeError, "a dictionary is a mapping"),
    ],
)
def test_malformed_dictionaries_are_refused(library, dictionary, error, message):
    with pytest.raises(error, match=message):
        Chain(dictionary, library=library)


def test_a_chain_for_another_calling_convention_is_refused(library):
    chain = Chain({"Haus": [Entry(num0=1)]}, library=library)
    chain.stdcall = not library.stdcall
    with pytest.raises(ValueError, match="calling convention|made for"):
        library.lookup("Haus", chain)


def test_threads_never_overlap_calls(library, monkeypatch):
    # ctypes lets other threads run while one is inside the library; the
    # library takes one call at a time.
    real = library._lookup_call
    inside, most = [0], [0]

    def slow(*arguments):
        inside[0] += 1
        most[0] = max(most[0], inside[0])
        time.sleep(0.002)
        try:
            return real(*arguments)
        finally:
            inside[0] -= 1

    monkeypatch.setattr(library, "_lookup_call", slow)
    chain = Chain({"Haus": [Entry(num0=1)]}, library=library)
    results = []

    def work():
        for _ in range(10):
            results.append(nums(library.lookup("Haus", chain)))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [[1]] * 40 and most[0] == 1


def test_long_texts_come_back_as_whole_characters(library):
    # The lookup copies a field's size minus two bytes of a text's UTF-8;
    # the chain cuts before that at a character boundary, for characters of
    # one, two and three bytes, and leaves a text that fits alone.
    for character in ("x", "ä", "€"):
        width = len(character.encode())
        entry = Entry(**{slot: character * 300 for slot in TEXT_LIMITS})
        fits = Entry(**{slot: character * (limit // width) for slot, limit in TEXT_LIMITS.items()})
        [long, whole] = library.lookup("Wort", Chain({"Wort": [entry, fits]}, library=library))
        for slot, limit in TEXT_LIMITS.items():
            assert getattr(long, slot) == character * (limit // width), (character, slot)
            assert getattr(whole, slot) == getattr(long, slot)
            # What the record's field holds: within its size, with its zero.
            assert len(getattr(long, slot)) < getattr(abi.StemSourceRecord, slot).size - 1
    [r] = library.lookup("Wort", Chain({"Wort": [Entry(text1="ä" * 120)]}, library=library))
    assert r.text1 == "ä" * 99


def test_long_headwords_come_back_as_the_system_dictionary_gives_them(library, pack):
    # The record carries 59 characters of a headword. The library cuts a
    # chain's UTF-8 headword at 59 bytes, inside a character here; the
    # records come back with the headword's first 59 characters, as the
    # system dictionary's do. The page's own "?" stands for a character it
    # lacks, as the loader stores it.
    words = ["x" * 59, "ä" * 29 + "x", "?evap?i?i", "€" * 19 + "ab", "ä" * 40, "ä" * 70, "€" * 30]
    path = pack("long", [(w, [{"num0": 100 + i}]) for i, w in enumerate(words)])
    chain = Chain({w: [Entry(num0=i), Entry(num0=50 + i)] for i, w in enumerate(words)},
                  {words[-1]: [Entry(num0=99)]}, library=library)
    with SystemDictionary(path, library=library) as system:
        for i, word in enumerate(words):
            records = system.lookup(word, chain)
            assert [r.num0 for r in records] == [i, 50 + i, 100 + i]
            assert [r.headword for r in records] == [word[:59]] * 3, word
    assert nums(library.lookup("Ćevapčići", chain, errors="replace")) == [2, 52]


def test_the_reused_record_array_keeps_nothing_from_the_last_lookup(library):
    # An absent text clears only its field's first byte: what the previous
    # lookup left behind it must not come back.
    full = Entry(num0=1, **{slot: "Wort " * 60 for slot in TEXT_LIMITS})
    chain = Chain({"voll": [full] * 3, "leer": [Entry(num0=2)] * 3}, library=library)
    assert all(r.text4.startswith("Wort Wort") for r in library.lookup("voll", chain))
    assert {(r.num0, r.headword) + tuple(getattr(r, s) for s in TEXT_LIMITS) for r in library.lookup("leer", chain)} == {
        (2, "leer") + ("",) * len(TEXT_LIMITS)}
