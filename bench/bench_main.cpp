// kivdict-bench: Google Benchmark figures over one generated set, each next to
// the peer it is judged against (the load and its floor are measured by
// kivdict-bench-load).
//   kivdict-bench --set DIR [benchmark flags]
// Groups (select with --benchmark_filter, one group per process keeps the
// resident set of one from disturbing another):
//   find/    DictTree_Find and std::map<std::string, ...>::find on the same
//            keys, inserted in the same order, with one query sequence
//   lookup/     SQLDictDB_GetAllDEStemSourceEntries and an SQLite prepared,
//               indexed query over the same rows, for words with three
//               entries and for misses
//   map/        the lookup and a std::unordered_map<std::string,
//               std::vector<...>> of each headword's entries, the records
//               filled on lookup the way the lookup fills them
//   mapfilled/  the lookup and the same map holding the records themselves,
//               copied out on lookup
//   lmdb/       the lookup and LMDB (a file on /dev/shm, one read
//               transaction for all queries, mdb_get), records filled from
//               the values
// Every peer answers the same queries, and before it is timed answers 512 of
// them (hits and misses) with the same records as the lookup, byte for byte;
// a peer that does not fails the run.
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/sys_dict.h"
#include "bench_rng.h"
#include "index/index.h"
#include "kivdict/kivdict.h"
#include "text/text.h"

namespace {

using kivdict::bench::Rng;

std::string setDir;
std::string setPattern;
std::vector<std::string> setFiles;
bool loaded = false;
bool failed = false;  // some benchmark could not run: the process fails

void Fail(benchmark::State &state, const char *why) {
  failed = true;
  state.SkipWithError(why);
}

constexpr std::size_t kQueries = 1 << 16;

bool EnsureLoaded() {
  if (!loaded) loaded = DictDB_InitSysDict(setPattern.c_str()) == KIVDICT_OK;
  return loaded;
}

void Unload() {
  DictDB_CleanUpSysDict();
  loaded = false;
}

// The loaded index, walked in order: every headword (host code page) with its
// record.
struct IndexedWord {
  std::string headword;
  const HeadwordRecord *record;
  std::size_t entries;
};

std::vector<IndexedWord> WalkIndex() {
  std::vector<IndexedWord> words;
  const DictHandle *system = kivdict::SysDict_Instance().handle();
  if (system == nullptr) return words;
  words.reserve(system->tree->count);
  std::vector<const DictTreeNode *> stack;
  const DictTreeNode *node = system->tree->root;
  while (node != nullptr || !stack.empty()) {
    while (node != nullptr) {
      stack.push_back(node);
      node = node->left;
    }
    node = stack.back();
    stack.pop_back();
    const auto *record = static_cast<const HeadwordRecord *>(node->item);
    std::size_t n = 0;
    for (const StemSourceEntry *e = record->entries; e != nullptr; e = e->next) ++n;
    words.push_back({record->headword, record, n});
    node = node->right;
  }
  return words;
}

// Words that the index does not hold: hits with a letter changed or added.
std::vector<std::string> MakeMisses(const std::vector<IndexedWord> &words, std::size_t n,
                                    Rng &rng) {
  std::unordered_set<std::string> present;
  present.reserve(words.size() * 2);
  for (const IndexedWord &w : words) present.insert(w.headword);
  std::vector<std::string> misses;
  while (misses.size() < n) {
    std::string s = words[rng.Index(words.size())].headword;
    const std::size_t at = rng.Index(s.size() + 1);
    const char letter = static_cast<char>('a' + rng.Below(26));
    if (at == s.size() || rng.Below(2) == 0) {
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), letter);
    } else {
      s[at] = letter;
    }
    if (present.count(s) == 0) misses.push_back(std::move(s));
  }
  return misses;
}

// ---- find -----------------------------------------------------------------

struct FindFixture {
  std::vector<std::string> keys;     // insertion order
  std::vector<std::string> queries;  // half hits, half misses
  DictTree *tree = nullptr;
  std::vector<HeadwordRecord *> queryKeys;
  std::map<std::string, const HeadwordRecord *> map;
  bool ready = false;

  void Build() {
    if (ready) return;
    if (!EnsureLoaded()) return;
    const std::vector<IndexedWord> words = WalkIndex();
    Rng rng(42);
    for (const IndexedWord &w : words) keys.push_back(w.headword);
    // The same random insertion order for both structures.
    for (std::size_t i = keys.size(); i > 1; --i) std::swap(keys[i - 1], keys[rng.Index(i)]);
    std::vector<std::string> misses = MakeMisses(words, kQueries / 2, rng);
    for (std::size_t i = 0; i < kQueries; ++i) {
      queries.push_back(i % 2 == 0 ? words[rng.Index(words.size())].headword
                                   : misses[i / 2]);
    }
    Unload();  // the two structures below stand alone

    tree = kivdict::DictTree_Create(kivdict::HeadwordRecord_Compare,
                                    kivdict::HeadwordRecord_Free, 0);
    for (const std::string &k : keys) {
      HeadwordRecord *r = kivdict::HeadwordRecord_Allocate(static_cast<std::uint32_t>(k.size()));
      std::memcpy(r->headword, k.data(), k.size());
      kivdict::DictTree_Insert(tree, r);
      map.emplace(k, r);
    }
    for (const std::string &q : queries) {
      HeadwordRecord *r = kivdict::HeadwordRecord_Allocate(static_cast<std::uint32_t>(q.size()));
      std::memcpy(r->headword, q.data(), q.size());
      queryKeys.push_back(r);
    }
    ready = true;
  }
};

FindFixture &Find() {
  static FindFixture f;
  f.Build();
  return f;
}

void BM_FindDictTree(benchmark::State &state) {
  FindFixture &f = Find();
  if (!f.ready) {
    Fail(state, "set did not load");
    return;
  }
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const void *found = kivdict::DictTree_Find(f.tree, f.queryKeys[i]);
    hits += found != nullptr;
    benchmark::DoNotOptimize(found);
    i = (i + 1) & (kQueries - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["keys"] = static_cast<double>(f.keys.size());
}

void BM_FindStdMap(benchmark::State &state) {
  FindFixture &f = Find();
  if (!f.ready) {
    Fail(state, "set did not load");
    return;
  }
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto it = f.map.find(f.queries[i]);
    hits += it != f.map.end();
    benchmark::DoNotOptimize(it);
    i = (i + 1) & (kQueries - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["keys"] = static_cast<double>(f.keys.size());
}

// ---- lookup ---------------------------------------------------------------

// Copies a text into a record field the way the lookup does: at most size - 2
// bytes, the rest of the field zero; an absent text writes only the first byte.
void FillField(char *field, std::size_t size, const unsigned char *text) {
  if (text == nullptr) {
    field[0] = 0;
    return;
  }
  std::size_t n = 0;
  while (n < size - 2 && text[n] != 0) ++n;
  std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}

// The same rule with the C library's memchr, memcpy and memset, for the peers
// that hold the texts as the library does and fill records the way it does.
template <std::size_t S>
std::ptrdiff_t CopyText(char (&field)[S], const char *source) {
  if (source == nullptr) {
    field[0] = '\0';
    return -1;
  }
  const void *end = std::memchr(source, '\0', S - 2);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char *>(end) - source) : S - 2;
  std::memcpy(field, source, length);
  std::memset(field + length, 0, S - length);
  return static_cast<std::ptrdiff_t>(length);
}

template <std::size_t S>
void CopyAndEscape(char (&field)[S], const char *source) {
  const std::ptrdiff_t length = CopyText(field, source);
  if (length > 0 && std::memchr(field, '\'', static_cast<std::size_t>(length)) != nullptr) {
    kivdict::DictText_EscapeBarQuotesSmall(field, S);
  }
}

// An entry as the peers that fill records on lookup hold it: the numbers a
// record carries, and the eight texts back to back (each with its zero
// byte) behind this head, found by their offsets (kAbsent: no text).
struct EntryHead {
  static constexpr std::uint16_t kAbsent = 0xFFFF;
  std::uint32_t num0, num2, num9, num12;
  std::uint16_t offsets[8];  // text1, text14, text3, text4, text5, text6, text7, text8
  std::uint32_t textBytes;
};

// The head and texts of one entry of the loaded index.
std::string PackEntry(const StemSourceEntry &e) {
  EntryHead head{e.num0, e.num2, e.num9, e.num12, {}, 0};
  std::string texts;
  const char *const fields[8] = {e.text1, e.text14, e.text3, e.text4,
                                 e.text5, e.text6,  e.text7, e.text8};
  for (int i = 0; i < 8; ++i) {
    if (fields[i] == nullptr) {
      head.offsets[i] = EntryHead::kAbsent;
      continue;
    }
    head.offsets[i] = static_cast<std::uint16_t>(texts.size());
    texts.append(fields[i]);
    texts.push_back('\0');
  }
  head.textBytes = static_cast<std::uint32_t>(texts.size());
  std::string packed(sizeof head, '\0');
  std::memcpy(packed.data(), &head, sizeof head);
  return packed + texts;
}

// One record from one packed entry, field by field in record order, as the
// lookup fills it.
void FillFromPacked(StemSourceRecord &r, const char *word, const EntryHead &h,
                    const char *texts) {
  auto text = [&](int i) { return h.offsets[i] == EntryHead::kAbsent ? nullptr : texts + h.offsets[i]; };
  r.num0 = h.num0;
  CopyText(r.headword, word);
  CopyText(r.text1, text(0));
  CopyText(r.text14, text(1));
  r.num2 = static_cast<std::uint16_t>(h.num2);
  CopyText(r.text3, text(2));
  CopyAndEscape(r.text4, text(3));
  CopyText(r.text5, text(4));
  CopyAndEscape(r.text6, text(5));
  CopyAndEscape(r.text7, text(6));
  CopyText(r.text8, text(7));
  r.num9 = static_cast<std::uint16_t>(h.num9);
  r.reserved1 = 0;
  r.reserved2 = 0;
  r.num12 = static_cast<std::uint16_t>(h.num12);
  r.reserved3 = 0;
}

// Fills records from a run of packed entries (head, texts, head, texts...)
// of size bytes; returns the number of entries, filling at most cap.
std::uint32_t FillFromRun(const char *word, const char *run, std::size_t size,
                          StemSourceRecord *records, std::uint32_t cap) {
  std::uint32_t n = 0;
  for (std::size_t at = 0; at < size;) {
    EntryHead head;
    std::memcpy(&head, run + at, sizeof head);
    if (n < cap) FillFromPacked(records[n], word, head, run + at + sizeof head);
    ++n;
    at += sizeof head + head.textBytes;
  }
  return n;
}

// The query words: words with three entries, and misses.
struct Queries {
  std::vector<IndexedWord> words;
  std::vector<std::string> hits;
  std::vector<std::string> misses;
  std::size_t entries = 0;
  std::string error;
  bool ready = false;

  void Build() {
    if (ready || !error.empty()) return;
    if (!EnsureLoaded()) {
      error = "set did not load";
      return;
    }
    words = WalkIndex();
    std::vector<const IndexedWord *> three;
    for (const IndexedWord &w : words) {
      entries += w.entries;
      if (w.entries == 3) three.push_back(&w);
    }
    if (three.empty()) {
      error = "no headword with three entries";
      return;
    }
    Rng rng(7);
    for (std::size_t i = 0; i < kQueries; ++i) {
      hits.push_back(three[rng.Index(three.size())]->headword);
    }
    misses = MakeMisses(words, kQueries, rng);
    ready = true;
  }
};

Queries &TheQueries() {
  static Queries q;
  q.Build();
  return q;
}

// The SQLite peer: one row per entry with the twelve columns the record
// carries, an index on the headword, a prepared query.
struct SqlitePeer {
  sqlite3 *db = nullptr;
  sqlite3_stmt *select = nullptr;
  std::size_t rows = 0;
  std::string error;

  void Fail(const char *what) {
    error = std::string(what) + ": " + sqlite3_errmsg(db);
  }

  void Build(const std::vector<IndexedWord> &words) {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return Fail("open");
    const char *schema =
        "CREATE TABLE stem(headword TEXT NOT NULL, num0 INTEGER, text1 TEXT, text14 TEXT,"
        " num2 INTEGER, text3 TEXT, text4 TEXT, text5 TEXT, text6 TEXT, text7 TEXT,"
        " text8 TEXT, num9 INTEGER, num12 INTEGER);";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail("schema");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO stem VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                           &insert, nullptr) != SQLITE_OK) {
      return Fail("prepare insert");
    }
    auto text = [&](int column, const char *t) {
      if (t == nullptr) {
        sqlite3_bind_null(insert, column);
      } else {
        sqlite3_bind_text(insert, column, t, -1, SQLITE_STATIC);
      }
    };
    for (const IndexedWord &w : words) {
      for (const StemSourceEntry *e = w.record->entries; e != nullptr; e = e->next) {
        sqlite3_bind_text(insert, 1, w.headword.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, e->num0);
        text(3, e->text1);
        text(4, e->text14);
        sqlite3_bind_int64(insert, 5, e->num2);
        text(6, e->text3);
        text(7, e->text4);
        text(8, e->text5);
        text(9, e->text6);
        text(10, e->text7);
        text(11, e->text8);
        sqlite3_bind_int64(insert, 12, e->num9);
        sqlite3_bind_int64(insert, 13, e->num12);
        if (sqlite3_step(insert) != SQLITE_DONE) return Fail("insert");
        sqlite3_reset(insert);
        ++rows;
      }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, "CREATE INDEX stem_headword ON stem(headword);", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      return Fail("index");
    }
    if (sqlite3_prepare_v2(db,
                           "SELECT num0, text1, text14, num2, text3, text4, text5, text6,"
                           " text7, text8, num9, num12 FROM stem WHERE headword = ?1"
                           " ORDER BY rowid",
                           -1, &select, nullptr) != SQLITE_OK) {
      return Fail("prepare select");
    }
  }

  // The rows of one word, each into a record as the lookup fills them (same
  // copy rule and escapes). Returns the number of rows.
  std::uint32_t Query(const std::string &word, StemSourceRecord *records, std::uint32_t cap) {
    sqlite3_bind_text(select, 1, word.c_str(), static_cast<int>(word.size()), SQLITE_STATIC);
    std::uint32_t n = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      if (n < cap) {
        StemSourceRecord &r = records[n];
        r.num0 = static_cast<std::uint32_t>(sqlite3_column_int64(select, 0));
        FillField(r.headword, sizeof r.headword,
                  reinterpret_cast<const unsigned char *>(word.c_str()));
        FillField(r.text1, sizeof r.text1, sqlite3_column_text(select, 1));
        FillField(r.text14, sizeof r.text14, sqlite3_column_text(select, 2));
        r.num2 = static_cast<std::uint16_t>(sqlite3_column_int64(select, 3));
        FillField(r.text3, sizeof r.text3, sqlite3_column_text(select, 4));
        FillField(r.text4, sizeof r.text4, sqlite3_column_text(select, 5));
        if (sqlite3_column_type(select, 5) != SQLITE_NULL) {
          kivdict::DictText_EscapeBarQuotes(r.text4, sizeof r.text4);
        }
        FillField(r.text5, sizeof r.text5, sqlite3_column_text(select, 6));
        FillField(r.text6, sizeof r.text6, sqlite3_column_text(select, 7));
        if (sqlite3_column_type(select, 7) != SQLITE_NULL) {
          kivdict::DictText_EscapeBarQuotes(r.text6, sizeof r.text6);
        }
        FillField(r.text7, sizeof r.text7, sqlite3_column_text(select, 8));
        if (sqlite3_column_type(select, 8) != SQLITE_NULL) {
          kivdict::DictText_EscapeBarQuotes(r.text7, sizeof r.text7);
        }
        FillField(r.text8, sizeof r.text8, sqlite3_column_text(select, 9));
        r.num9 = static_cast<std::uint16_t>(sqlite3_column_int64(select, 10));
        r.reserved1 = 0;
        r.reserved2 = 0;
        r.num12 = static_cast<std::uint16_t>(sqlite3_column_int64(select, 11));
        r.reserved3 = 0;
      }
      ++n;
    }
    sqlite3_reset(select);
    return n;
  }
};

// The in-process map a user would write, holding each headword's entries as
// the library does (numbers and texts, packed as EntryHead and texts) and
// filling the records on lookup the way the lookup does.
struct MapPeer {
  struct Entry {
    EntryHead head;
    std::string texts;
  };
  std::unordered_map<std::string, std::vector<Entry>> map;
  std::string error;

  void Build(const std::vector<IndexedWord> &words) {
    map.reserve(words.size());
    for (const IndexedWord &w : words) {
      std::vector<Entry> &entries = map[w.headword];
      for (const StemSourceEntry *e = w.record->entries; e != nullptr; e = e->next) {
        const std::string packed = PackEntry(*e);
        Entry entry;
        std::memcpy(&entry.head, packed.data(), sizeof entry.head);
        entry.texts = packed.substr(sizeof entry.head);
        entries.push_back(std::move(entry));
      }
    }
  }

  std::uint32_t Query(const std::string &word, StemSourceRecord *records, std::uint32_t cap) {
    const auto it = map.find(word);
    if (it == map.end()) return 0;
    std::uint32_t n = 0;
    for (const Entry &e : it->second) {
      if (n < cap) FillFromPacked(records[n], it->first.c_str(), e.head, e.texts.data());
      ++n;
    }
    return n;
  }
};

// The same map holding, for each headword, the records a lookup returns:
// a lookup copies them into the host's array.
struct FilledMapPeer {
  std::unordered_map<std::string, std::vector<StemSourceRecord>> map;
  std::string error;

  void Build(const std::vector<IndexedWord> &words) {
    map.reserve(words.size());
    for (const IndexedWord &w : words) {
      std::vector<StemSourceRecord> &records = map[w.headword];
      records.resize(w.entries);
      std::memset(records.data(), 0, records.size() * sizeof records[0]);
      std::size_t i = 0;
      for (const StemSourceEntry *e = w.record->entries; e != nullptr; e = e->next) {
        const std::string packed = PackEntry(*e);
        EntryHead head;
        std::memcpy(&head, packed.data(), sizeof head);
        FillFromPacked(records[i++], w.headword.c_str(), head, packed.data() + sizeof head);
      }
    }
  }

  std::uint32_t Query(const std::string &word, StemSourceRecord *records, std::uint32_t cap) {
    const auto it = map.find(word);
    if (it == map.end()) return 0;
    const auto n = static_cast<std::uint32_t>(it->second.size());
    std::memcpy(records, it->second.data(), std::min(n, cap) * sizeof(StemSourceRecord));
    return n;
  }
};

// LMDB: one key per headword, its value the headword's entries packed as
// EntryHead and texts, in a file on a memory file system; one read
// transaction for every query, records filled from the value the way the
// lookup fills them.
struct LmdbPeer {
  MDB_env *env = nullptr;
  MDB_txn *read = nullptr;
  MDB_dbi dbi = 0;
  std::string path;
  std::string error;

  void Fail(const char *what, int rc) { error = std::string(what) + ": " + mdb_strerror(rc); }

  void Build(const std::vector<IndexedWord> &words) {
    const char *dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    path = std::string(dir) + "/kivdict-bench-" + std::to_string(getpid()) + ".mdb";
    std::vector<std::string> values;
    values.reserve(words.size());
    std::size_t bytes = 0;
    for (const IndexedWord &w : words) {
      std::string value;
      for (const StemSourceEntry *e = w.record->entries; e != nullptr; e = e->next) {
        value += PackEntry(*e);
      }
      bytes += value.size() + w.headword.size() + 64;
      values.push_back(std::move(value));
    }
    int rc = mdb_env_create(&env);
    if (rc != 0) return Fail("mdb_env_create", rc);
    rc = mdb_env_set_mapsize(env, bytes * 2 + (std::size_t{64} << 20));
    if (rc != 0) return Fail("mdb_env_set_mapsize", rc);
    rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOMETASYNC, 0600);
    if (rc != 0) return Fail("mdb_env_open", rc);
    MDB_txn *write = nullptr;
    rc = mdb_txn_begin(env, nullptr, 0, &write);
    if (rc != 0) return Fail("mdb_txn_begin", rc);
    rc = mdb_dbi_open(write, nullptr, 0, &dbi);
    if (rc != 0) return Fail("mdb_dbi_open", rc);
    // The walk gives the headwords in byte order, LMDB's own.
    for (std::size_t i = 0; i < words.size(); ++i) {
      MDB_val key{words[i].headword.size(), const_cast<char *>(words[i].headword.data())};
      MDB_val value{values[i].size(), values[i].data()};
      rc = mdb_put(write, dbi, &key, &value, MDB_APPEND);
      if (rc != 0) return Fail("mdb_put", rc);
    }
    rc = mdb_txn_commit(write);
    if (rc != 0) return Fail("mdb_txn_commit", rc);
    rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &read);
    if (rc != 0) return Fail("mdb_txn_begin (read)", rc);
  }

  std::uint32_t Query(const std::string &word, StemSourceRecord *records, std::uint32_t cap) {
    MDB_val key{word.size(), const_cast<char *>(word.data())};
    MDB_val value;
    if (mdb_get(read, dbi, &key, &value) != 0) return 0;
    return FillFromRun(word.c_str(), static_cast<const char *>(value.mv_data), value.mv_size,
                       records, cap);
  }

  ~LmdbPeer() {
    if (read != nullptr) mdb_txn_abort(read);
    if (env != nullptr) mdb_env_close(env);
    if (!path.empty()) {
      std::remove(path.c_str());
      std::remove((path + "-lock").c_str());
    }
  }
};

// A peer built once per process, on first use.
template <typename Peer>
Peer *ThePeer(std::string *error) {
  static Peer peer;
  static bool built = false;
  Queries &q = TheQueries();
  if (!q.ready) {
    *error = q.error;
    return nullptr;
  }
  if (!built) {
    peer.Build(q.words);
    built = true;
  }
  if (!peer.error.empty()) {
    *error = peer.error;
    return nullptr;
  }
  return &peer;
}

// The peer's answers and the lookup's for a sample of hits and misses agree
// record for record, byte for byte.
template <typename Peer>
bool Agree(Peer &peer, const Queries &q) {
  std::vector<StemSourceRecord> a(8);
  std::vector<StemSourceRecord> b(8);
  DictHandle empty{};
  for (std::size_t i = 0; i < 512; ++i) {
    const std::string &w = (i % 2 == 0) ? q.hits[i] : q.misses[i];
    std::memset(a.data(), 0, a.size() * sizeof a[0]);
    std::memset(b.data(), 0, b.size() * sizeof b[0]);
    std::uint32_t count = 8;
    if (SQLDictDB_GetAllDEStemSourceEntries(w.c_str(), &empty, 0, 0, a.data(), &count) !=
        KIVDICT_OK) {
      return false;
    }
    if (peer.Query(w, b.data(), 8) != count) return false;
    if (std::memcmp(a.data(), b.data(), count * sizeof a[0]) != 0) return false;
  }
  return true;
}

void BM_LookupKivDict(benchmark::State &state, bool hit) {
  Queries &q = TheQueries();
  if (!q.ready) {
    Fail(state, q.error.c_str());
    return;
  }
  const std::vector<std::string> &words = hit ? q.hits : q.misses;
  std::vector<StemSourceRecord> records(8);
  DictHandle empty{};
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    std::uint32_t count = 8;
    SQLDictDB_GetAllDEStemSourceEntries(words[i].c_str(), &empty, 0, 0, records.data(), &count);
    found += count;
    benchmark::DoNotOptimize(records.data());
    i = (i + 1) & (kQueries - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["records_per_lookup"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}

template <typename Peer>
void BM_LookupPeer(benchmark::State &state, bool hit) {
  std::string error;
  Peer *peer = ThePeer<Peer>(&error);
  if (peer == nullptr) {
    Fail(state, error.c_str());
    return;
  }
  Queries &q = TheQueries();
  static bool checked = false;
  static bool agreed = false;
  if (!checked) {
    agreed = Agree(*peer, q);
    checked = true;
  }
  if (!agreed) {
    Fail(state, "the lookup and the peer disagree");
    return;
  }
  const std::vector<std::string> &words = hit ? q.hits : q.misses;
  std::vector<StemSourceRecord> records(8);
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    found += peer->Query(words[i], records.data(), 8);
    benchmark::DoNotOptimize(records.data());
    i = (i + 1) & (kQueries - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["records_per_lookup"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(q.entries);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> rest;
  rest.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      setDir = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (setDir.empty()) {
    std::fprintf(stderr, "usage: kivdict-bench --set DIR [benchmark flags]\n");
    return 2;
  }
  setDir = std::filesystem::absolute(setDir).lexically_normal().string();
  if (setDir.back() != '/') setDir += '/';
  setPattern = setDir + "*.kdd";
  for (const auto &entry : std::filesystem::directory_iterator(setDir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".kdd") {
      setFiles.push_back(entry.path().string());
    }
  }
  std::sort(setFiles.begin(), setFiles.end());
  if (setFiles.empty()) {
    std::fprintf(stderr, "no .kdd files in %s\n", setDir.c_str());
    return 2;
  }

  benchmark::RegisterBenchmark("find/dict_tree_find", BM_FindDictTree);
  benchmark::RegisterBenchmark("find/std_map_find", BM_FindStdMap);
  // Each group holds the lookup beside its peer, so that the two are
  // interleaved in one process.
  const struct {
    const char *group;
    const char *peer;
    void (*run)(benchmark::State &, bool);
  } peers[] = {{"lookup", "sqlite", BM_LookupPeer<SqlitePeer>},
               {"map", "map", BM_LookupPeer<MapPeer>},
               {"mapfilled", "map_filled", BM_LookupPeer<FilledMapPeer>},
               {"lmdb", "lmdb", BM_LookupPeer<LmdbPeer>}};
  for (const auto &p : peers) {
    const std::string group = p.group;
    benchmark::RegisterBenchmark((group + "/kivdict_hit3").c_str(), BM_LookupKivDict, true);
    benchmark::RegisterBenchmark((group + "/kivdict_miss").c_str(), BM_LookupKivDict, false);
    benchmark::RegisterBenchmark((group + "/" + p.peer + "_hit3").c_str(), p.run, true);
    benchmark::RegisterBenchmark((group + "/" + p.peer + "_miss").c_str(), p.run, false);
  }

  int restArgc = static_cast<int>(rest.size());
  benchmark::Initialize(&restArgc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restArgc, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Unload();
  return failed ? 1 : 0;
}
