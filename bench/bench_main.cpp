// kivdict-bench: Google Benchmark figures over one generated set, each next to
// the peer it is judged against (the load and its floor are measured by
// kivdict-bench-load).
//   kivdict-bench --set DIR [benchmark flags]
// Groups (select with --benchmark_filter, one group per process keeps the
// resident set of one from disturbing another):
//   find/    DictTree_Find and std::map<std::string, ...>::find on the same
//            keys, inserted in the same order, with one query sequence
//   lookup/  SQLDictDB_GetAllDEStemSourceEntries and an SQLite prepared,
//            indexed query over the same rows, for words with three entries
//            and for misses
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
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

struct LookupFixture {
  std::vector<std::string> hits;    // words with three entries
  std::vector<std::string> misses;
  sqlite3 *db = nullptr;
  sqlite3_stmt *select = nullptr;
  std::size_t rows = 0;
  bool ready = false;
  std::string error;

  void Build() {
    if (ready || !error.empty()) return;
    if (!EnsureLoaded()) {
      error = "set did not load";
      return;
    }
    const std::vector<IndexedWord> words = WalkIndex();
    std::vector<const IndexedWord *> three;
    for (const IndexedWord &w : words) {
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
    BuildSqlite(words);
    if (error.empty()) ready = true;
  }

  void Fail(const char *what) {
    error = std::string(what) + ": " + sqlite3_errmsg(db);
  }

  void BuildSqlite(const std::vector<IndexedWord> &words) {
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

  // The SQLite peer: the rows of one word, each into a record as the lookup
  // fills them (same copy rule and escapes). Returns the number of rows.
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

  // Both answers for a sample of words agree record for record.
  bool Agree() {
    std::vector<StemSourceRecord> a(8);
    std::vector<StemSourceRecord> b(8);
    DictHandle empty{};
    for (std::size_t i = 0; i < 256; ++i) {
      const std::string &w = (i % 2 == 0) ? hits[i] : misses[i];
      std::memset(a.data(), 0, a.size() * sizeof a[0]);
      std::memset(b.data(), 0, b.size() * sizeof b[0]);
      std::uint32_t count = 8;
      if (SQLDictDB_GetAllDEStemSourceEntries(w.c_str(), &empty, 0, 0, a.data(), &count) !=
          KIVDICT_OK) {
        return false;
      }
      if (Query(w, b.data(), 8) != count) return false;
      if (std::memcmp(a.data(), b.data(), count * sizeof a[0]) != 0) return false;
    }
    return true;
  }
};

LookupFixture &Lookup() {
  static LookupFixture f;
  f.Build();
  return f;
}

void BM_LookupKivDict(benchmark::State &state, bool hit) {
  LookupFixture &f = Lookup();
  if (!f.ready) {
    Fail(state, f.error.c_str());
    return;
  }
  if (!f.Agree()) {
    Fail(state, "the lookup and SQLite disagree");
    return;
  }
  const std::vector<std::string> &words = hit ? f.hits : f.misses;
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

void BM_LookupSqlite(benchmark::State &state, bool hit) {
  LookupFixture &f = Lookup();
  if (!f.ready) {
    Fail(state, f.error.c_str());
    return;
  }
  const std::vector<std::string> &words = hit ? f.hits : f.misses;
  std::vector<StemSourceRecord> records(8);
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    found += f.Query(words[i], records.data(), 8);
    benchmark::DoNotOptimize(records.data());
    i = (i + 1) & (kQueries - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["records_per_lookup"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(f.rows);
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
  benchmark::RegisterBenchmark("lookup/kivdict_hit3", BM_LookupKivDict, true);
  benchmark::RegisterBenchmark("lookup/kivdict_miss", BM_LookupKivDict, false);
  benchmark::RegisterBenchmark("lookup/sqlite_hit3", BM_LookupSqlite, true);
  benchmark::RegisterBenchmark("lookup/sqlite_miss", BM_LookupSqlite, false);

  int restArgc = static_cast<int>(rest.size());
  benchmark::Initialize(&restArgc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restArgc, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Unload();
  return failed ? 1 : 0;
}
