// Main database speed: bulk inserts through db_crud against the same inserts
// on the bare SQLite C API, and host lookups over a full Pass table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/db_crud/db_crud.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/secret_columns.hpp"
#include "platform/secret_store/secret_store.hpp"
#include "support/doubles/memory_secret_store.hpp"

namespace {

// Rows in each insert run and in each lookup table. SetItemsProcessed multiplies it by the
// iterations, so the insert reports read as rows per second.
constexpr int kRows = 10000;

// Gives the benchmarks a throwaway home directory with its own database. The environment variables
// and the in-memory secret stores are put in place before the pool is reset and locked, so the
// pool's first connection here comes after all of them. The path is kept for the benchmarks that
// open the file themselves.
struct BenchDatabase {
  BenchDatabase() {
    char pattern[] = "/tmp/vx-db-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
    // string literal.
    root = mkdtemp(pattern);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    vx::db::set_secret_stores_for_tests(vx::secret_store::make_memory_store(),
                                        vx::secret_store::make_memory_store());
    vx::db::reset_db_pool_for_tests();
    auto locked = vx::db::lock_db_pool();
    auto connection = locked.pool()->get();
    if (!vx::db::create_tables(connection->handle()).ok()) abort();
    path = locked.pool()->path();
  }
  ~BenchDatabase() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  std::string path;
};

// Built once, on the first call, and removed from disk at process exit. Each benchmark must reach
// this before its first db_crud call, because the redirect of HOME happens in the constructor.
BenchDatabase& database() {
  static BenchDatabase db;
  return db;
}

// The rows are the same on every call. With i % 500, the 10000 rows spread over 500 hosts, 20 rows
// each; uid stays unique and onlyble is true for every third row.
std::vector<vx::PassData> make_rows() {
  std::vector<vx::PassData> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    auto& r = rows[static_cast<std::size_t>(i)];
    r.uid = "uid-" + std::to_string(i);
    r.name = "Account " + std::to_string(i);
    r.url = "https://host" + std::to_string(i % 500) + ".example.com/login?next=%2Fhome";
    r.onlyble = i % 3 == 0;
    r.data = std::string(160, 'x');  // a sealed credential text of typical length
    r.passtype = "web";
    r.passperiod = "30";
  }
  return rows;
}

// A failure aborts the run, since later figures would come from a table still holding old rows.
void clear_pass_table() {
  if (!vx::db_crud::blocking::clear_all_passes().ok()) abort();
}

void BM_DbCrudBulkInsert(benchmark::State& state) {
  database();
  auto rows = make_rows();
  for (auto _ : state) {
    // Emptying the table is kept off the clock, so only the insert call is measured.
    state.PauseTiming();
    clear_pass_table();
    state.ResumeTiming();
    auto ids = vx::db_crud::blocking::create_pass_bulk(rows);
    if (!ids.ok() || ids->size() != rows.size()) state.SkipWithError("bulk insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DbCrudBulkInsert)->Unit(benchmark::kMillisecond);

void BM_BareSqliteBulkInsert(benchmark::State& state) {
  auto rows = make_rows();
  sqlite3* db = nullptr;
  // A second connection to the file the pool uses. NOMUTEX drops SQLite's per-connection lock,
  // which is fine while a connection stays on one thread, as this one does.
  sqlite3_open_v2(database().path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    clear_pass_table();
    state.ResumeTiming();
    std::vector<std::int32_t> ids;
    ids.reserve(rows.size());
    // One transaction covers all rows; without it every insert would commit on its own. DEFERRED
    // takes the write lock only at the first insert.
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Pass (uid, name, url, onlyble, data, passtype, passperiod) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       -1, &stmt, nullptr);
    for (const auto& r : rows) {
      // SQLITE_STATIC makes SQLite read the string in place instead of copying it. That holds
      // because rows outlives the statement and is not changed while bound.
      sqlite3_bind_text(stmt, 1, r.uid.data(), static_cast<int>(r.uid.size()), SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
      sqlite3_bind_text(stmt, 3, r.url.data(), static_cast<int>(r.url.size()), SQLITE_STATIC);
      sqlite3_bind_int(stmt, 4, r.onlyble ? 1 : 0);
      sqlite3_bind_text(stmt, 5, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
      sqlite3_bind_text(stmt, 6, r.passtype.data(), static_cast<int>(r.passtype.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(stmt, 7, r.passperiod.data(), static_cast<int>(r.passperiod.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("insert failed");
      // The ids are gathered because create_pass_bulk hands back one per row too, which keeps the
      // two benchmarks comparable.
      ids.push_back(static_cast<std::int32_t>(sqlite3_last_insert_rowid(db)));
      // A stepped statement must be reset before it takes new bindings. Old bindings survive the
      // reset, but all seven are overwritten for the next row.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // Committing releases the write lock before the next round's clear_pass_table writes through
    // the pool.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ids.data());
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSqliteBulkInsert)->Unit(benchmark::kMillisecond);

void BM_SearchPassByUrl(benchmark::State& state) {
  database();
  clear_pass_table();
  if (!vx::db_crud::blocking::create_pass_bulk(make_rows()).ok()) abort();
  std::size_t found = 0;
  for (auto _ : state) {
    // Host 42 belongs to rows 42, 542, up to 9542, so 20 rows carry it. The query differs from the
    // stored URLs in letter case and path, so comparing whole strings would find none of them.
    auto rows = vx::db_crud::blocking::search_pass_by_url("https://HOST42.example.com/account");
    if (!rows.ok()) state.SkipWithError("lookup failed");
    found = rows->size();
  }
  state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchPassByUrl)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The floor under any lookup that reads the whole table: the bare C API
// stepping over every row and touching every column.
void BM_BareSqliteFullScan(benchmark::State& state) {
  database();
  clear_pass_table();
  if (!vx::db_crud::blocking::create_pass_bulk(make_rows()).ok()) abort();
  sqlite3* db = nullptr;
  sqlite3_open_v2(database().path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                  nullptr);
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, uid, name, url, onlyble, data, passtype, passperiod FROM Pass",
                       -1, &stmt, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < 8; ++i) {
        // Asking for text first turns the integer columns id and onlyble into text, and the byte
        // count on the next line is then the length of that text.
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      }
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteFullScan)->Unit(benchmark::kMillisecond);

}  // namespace
