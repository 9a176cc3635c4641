#!/usr/bin/env python3
"""Lookups from Python: the kivdict package against an indexed sqlite3 query
that returns the same records, in the same process, interleaved.

    bench/python_lookup.py --set DIR [--library PATH] [--tool PATH]
                           [--queries N] [--rounds R] [--seed S] [--json FILE]

DIR is a set from kivdict-bench-gen (a build with -DKIVDICT_BUILD_BENCH=ON).
The system dictionary loads DIR/*.kdd; every headword of the set (read with
`kivdict dump`) is looked up once through the package, and what comes back
fills an in-memory SQLite table with an index on the headword, so that both
sides hold the same records. The queries are the same for both: hits drawn
from the headwords (all of them, and the one-record ones on their own) and
misses made from hits by changing or adding a letter. sqlite3's side builds
the same kivdict.Record objects from its rows, with the package's own class:

    [Record(*row) for row in connection.execute(SELECT, (word,))]

Each round times every query once on each side, the side that goes first
alternating; the figure of a side is its median round, per query, and the
ratio is sqlite3 / kivdict (above 1: the package is faster).
"""

import argparse
import glob
import json
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "python"))

import kivdict  # noqa: E402
from kivdict import Record  # noqa: E402

COLUMNS = ("num0", "headword", "text1", "text14", "num2", "text3", "text4", "text5",
           "text6", "text7", "text8", "num9", "num12")
SELECT = "SELECT %s FROM stem WHERE headword = ? ORDER BY rowid" % ", ".join(COLUMNS)


def headwords_of(pattern, tool):
    words = []
    for path in sorted(glob.glob(pattern)):
        dump = subprocess.run([tool, "dump", "-q", path], check=True, capture_output=True).stdout
        for line in dump.decode("utf-8").splitlines():
            item = json.loads(line)
            if "headword" in item:
                words.append(item["headword"])
    return sorted(set(words))


def build_sqlite(system, words):
    connection = sqlite3.connect(":memory:")
    connection.execute(
        "CREATE TABLE stem(headword TEXT NOT NULL, num0 INTEGER, text1 TEXT, text14 TEXT,"
        " num2 INTEGER, text3 TEXT, text4 TEXT, text5 TEXT, text6 TEXT, text7 TEXT,"
        " text8 TEXT, num9 INTEGER, num12 INTEGER)")
    found = {}
    rows = []
    for word in words:
        records = system.lookup(word, errors="replace")
        if not records:
            continue
        key = records[0].headword
        found[key] = len(records)
        for r in records:
            rows.append((key, r.num0, r.text1, r.text14, r.num2, r.text3, r.text4, r.text5,
                         r.text6, r.text7, r.text8, r.num9, r.num12))
    # Rows in the order the records come back, so ORDER BY rowid gives them
    # in the library's order.
    connection.executemany(
        "INSERT INTO stem(headword, num0, text1, text14, num2, text3, text4, text5, text6, text7,"
        " text8, num9, num12) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", rows)
    connection.execute("CREATE INDEX stem_headword ON stem(headword)")
    connection.commit()
    return connection, found, len(rows)


def misses_of(hits, present, rng):
    letters = "abcdefghijklmnopqrstuvwxyzäöüß"
    misses = []
    while len(misses) < len(hits):
        word = rng.choice(hits)
        i = rng.randrange(len(word) + 1)
        word = word[:i] + rng.choice(letters) + word[i + 1:] if rng.random() < 0.5 else word[:i] + rng.choice(letters) + word[i:]
        if word not in present:
            misses.append(word)
    return misses


def ours(system, queries):
    lookup = system.lookup
    start = time.perf_counter_ns()
    for word in queries:
        lookup(word)
    return time.perf_counter_ns() - start


def theirs(connection, queries):
    execute = connection.execute
    start = time.perf_counter_ns()
    for word in queries:
        [Record(*row) for row in execute(SELECT, (word,))]
    return time.perf_counter_ns() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--set", required=True, help="a directory made by kivdict-bench-gen")
    parser.add_argument("--library", default=os.environ.get("KIVDICT_LIBRARY"))
    parser.add_argument("--tool", default=None, help="the kivdict tool (default: beside the library)")
    parser.add_argument("--queries", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--json", help="write the figures here as well")
    args = parser.parse_args()
    library = kivdict.load_library(args.library)
    tool = args.tool or os.path.join(os.path.dirname(os.path.dirname(library.path)), "tools", "kivdict")
    pattern = os.path.join(args.set, "*.kdd")
    rng = random.Random(args.seed)

    words = headwords_of(pattern, tool)
    with kivdict.SystemDictionary(pattern, library=library) as system:
        connection, found, rows = build_sqlite(system, words)
        present = set(found)
        hit_words = sorted(present)
        hits = [rng.choice(hit_words) for _ in range(args.queries)]
        single = [w for w in hit_words if found[w] == 1]
        single_hits = [rng.choice(single) for _ in range(args.queries)]
        misses = misses_of(hits, present, rng)
        groups = {"hits": hits, "one-record hits": single_hits, "misses": misses}
        # Both sides answer every query alike.
        for queries in groups.values():
            for word in queries:
                assert system.lookup(word) == [Record(*row) for row in connection.execute(SELECT, (word,))], word
        figures = {}
        for name, queries in groups.items():
            ours_ns, theirs_ns = [], []
            for round_ in range(args.rounds):
                if round_ % 2:
                    theirs_ns.append(theirs(connection, queries))
                    ours_ns.append(ours(system, queries))
                else:
                    ours_ns.append(ours(system, queries))
                    theirs_ns.append(theirs(connection, queries))
            a = statistics.median(ours_ns) / len(queries)
            b = statistics.median(theirs_ns) / len(queries)
            records = sum(found.get(w, 0) for w in queries) / len(queries)
            figures[name] = {"kivdict_ns": round(a), "sqlite3_ns": round(b), "ratio": round(b / a, 2),
                             "records_per_query": round(records, 2)}
    print("set %s: %d headwords, %d records; Python %s, SQLite %s; %d queries, %d rounds"
          % (args.set, len(present), rows, sys.version.split()[0], sqlite3.sqlite_version,
             args.queries, args.rounds))
    print("%-16s %10s %10s %14s %8s" % ("queries", "records", "kivdict ns", "sqlite3 ns", "ratio"))
    for name, f in figures.items():
        print("%-16s %10.2f %10d %14d %8.2f" % (name, f["records_per_query"], f["kivdict_ns"],
                                                 f["sqlite3_ns"], f["ratio"]))
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"set": args.set, "headwords": len(present), "records": rows,
                       "python": sys.version.split()[0], "sqlite": sqlite3.sqlite_version,
                       "figures": figures}, out, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
