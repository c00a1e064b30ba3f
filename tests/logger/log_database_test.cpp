/*
 * Checks how page records travel from the in-memory buffer to the SQLite table of logs. Records
 * enter either through log_write(), which buffers them until the tenth record or a periodic tick
 * starts a batch, or straight through write_logs_to_db(), which skips the buffer. The tests then
 * read the table back and count the commit lines on the console to tell how many batches ran.
 * Further tests cover a missing table, a locked database, no connection pool, a table made
 * beforehand and the memory a returned connection keeps.
 */
#include "logger_fixture.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_db_batch.hpp"
#include "logger/log_db_pool.hpp"
#include "logger/logger_state.hpp"
#include "support/sqlite_cache.hpp"

namespace vx::logger::test {
namespace {

class LogDatabaseTest : public LoggerTest {
 protected:
  // A database file that does not exist yet counts as zero rows, so this can be polled before the
  // first batch.
  std::size_t rows_now() { return fs::exists(log_db_path()) ? db_rows().size() : 0; }
  // Each round waits for pending writes before it counts. The deadline is looked at only between
  // rounds, so a slow round can run past max.
  bool wait_for_rows(std::size_t n, std::chrono::milliseconds max) {
    auto until = std::chrono::steady_clock::now() + max;
    while (std::chrono::steady_clock::now() < until) {
      if (testing::wait_until_written() && rows_now() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(LogDatabaseTest, TenthPageRecordFlushesAllTenInOneTransaction) {
  set_version_name("2.1.0-release.20260402.33-unknown");
  for (int i = 0; i < 9; ++i) run(log_write(page_record("page " + std::to_string(i))));
  written();
  // Nine records are one short of a batch, so neither a row nor a commit line may exist yet.
  EXPECT_EQ(rows_now(), 0u);
  EXPECT_EQ(count_console("Transaction committed successfully."), 0u);

  auto before = std::chrono::system_clock::now();
  run(log_write(page_record("page 9", LogLevel::Error, nlohmann::json{{"b", 1}, {"a", 2}})));
  written();
  auto rows = db_rows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(count_console("Transaction committed successfully."), 1u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Consecutive ids in buffer order show that the ten rows went in as one run, with nothing
    // between them.
    EXPECT_EQ(rows[i].id, rows[0].id + static_cast<std::int64_t>(i));
    EXPECT_EQ(rows[i].columns[0], "2.1.0-release.20260402.33-unknown");
    EXPECT_EQ(rows[i].columns[5], "page " + std::to_string(i));
  }
  // A page record has no time of its own: the batch's UTC time, "+00:00".
  const auto& ts = rows[0].columns[1];
  EXPECT_EQ(ts.substr(ts.size() - 6), "+00:00");
  auto parsed = parse_rfc3339(ts);
  ASSERT_TRUE(parsed) << ts;
  // The stamp may lie up to one second before the moment noted above; an older one fails.
  EXPECT_GE(instant_of(parsed->utc) + std::chrono::seconds(1), before);
  EXPECT_EQ(rows[0].columns[2], "info");
  EXPECT_EQ(rows[0].columns[3], "settings.js");
  EXPECT_EQ(rows[0].columns[4], "3");
  EXPECT_EQ(rows[0].columns[6], "");  // no object: empty text, never NULL
  EXPECT_EQ(rows[9].columns[2], "error");
  // The object was given as b, then a; its stored text has the keys sorted.
  EXPECT_EQ(rows[9].columns[6], R"({"a":2,"b":1})");
}

TEST_F(LogDatabaseTest, FewerThanTenWaitForTheTick) {
  for (int i = 0; i < 3; ++i) run(log_write(page_record("tick " + std::to_string(i))));
  written();
  EXPECT_EQ(rows_now(), 0u);
  // Three records never reach the count of ten, so only this 50 ms tick can write them.
  runtime_->spawn(periodic_log_flush(std::chrono::milliseconds(50)), "periodic_log_flush");
  ASSERT_TRUE(wait_for_rows(3, std::chrono::seconds(5)));
  EXPECT_EQ(db_rows().size(), 3u);
  EXPECT_TRUE(log_buffer_empty());
  // An empty buffer starts no batch at the later ticks.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  written();
  // About four ticks fit into the 200 ms pause, and the count stays at the one commit that wrote
  // the three rows.
  EXPECT_EQ(count_console("Transaction committed successfully."), 1u);
}

TEST_F(LogDatabaseTest, RowTimesAndFields) {
  struct Case {
    std::optional<LocalDateTime> time;
    std::uint32_t lineno;
    std::string timestamp;
    std::string lineno_text;
  };
  // 19800 seconds are 5 h 30 min, so 10:00:12 UTC is written as 15:30:12+05:30. The fraction takes
  // as many groups of three digits as it needs: 345'000'000 ns gives .345, 1 ns gives nine digits
  // and 0 gives none. 4294967295 is the largest 32-bit line number and must not turn negative in
  // the text column.
  const std::vector<Case> cases = {
      {fixed_time(19800, 345'000'000), 0, "2026-04-02T15:30:12.345+05:30", "0"},
      {fixed_time(0, 0), 4294967295u, "2026-04-02T10:00:12+00:00", "4294967295"},
      {fixed_time(-18000, 123'456'000), 7, "2026-04-02T05:00:12.123456-05:00", "7"},
      {fixed_time(3600, 1), 8, "2026-04-02T11:00:12.000000001+01:00", "8"},
  };
  // The batch is written directly, without log_write(), so the database has to be set up first.
  ASSERT_TRUE(run(logger_initialized()));
  std::vector<LogMessage> batch;
  for (const auto& c : cases) {
    LogMessage m = page_record("timed");
    m.timestamp = c.time;
    m.lineno = c.lineno;
    batch.push_back(m);
  }
  run(write_logs_to_db(batch, "v"));
  auto rows = db_rows();
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rows[i].columns[1], cases[i].timestamp);
    EXPECT_EQ(rows[i].columns[4], cases[i].lineno_text);
  }
}

TEST_F(LogDatabaseTest, MissingTableFailsEachRowButCommits) {
  ASSERT_TRUE(run(logger_initialized()));
  {
    // The inner scope closes this connection before the batch starts.
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE logs");
  }
  // Drops the lines printed during start-up, so the counts below belong to this batch alone.
  capture_->clear();
  // Each failed insert is reported by itself and does not end the batch: two records give two
  // reports, two red-on-white console lines and still one commit.
  run(write_logs_to_db({page_record("a"), page_record("b")}, "v"));
  auto reports = capture_->reports();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& r : reports) {
    EXPECT_EQ(r.message, "Logger Failed to write log to the database");
    EXPECT_EQ(r.report_level, "error");
    ASSERT_TRUE(r.object_text);
    EXPECT_NE(r.object_text->find("no such table: logs"), std::string::npos);
  }
  std::size_t printed = 0;
  for (const auto& l : capture_->lines()) {
    if (l.text.rfind("Failed to write log to the database: ", 0) == 0) {
      ++printed;
      EXPECT_EQ(l.foreground, (Rgb{255, 0, 0}));
      EXPECT_EQ(l.background, (Rgb{255, 255, 255}));
    }
  }
  EXPECT_EQ(printed, 2u);
  EXPECT_EQ(count_console("Transaction committed successfully."), 1u);
}

TEST_F(LogDatabaseTest, BatchWaitsForAnotherWriterInsteadOfFailing) {
  ASSERT_TRUE(run(logger_initialized()));
  SQLite::Database holder(log_db_path().string(), SQLite::OPEN_READWRITE);
  // Holds the write lock for about 300 ms. The batch passes only if its connection waits longer
  // than that for a busy database.
  holder.exec("BEGIN EXCLUSIVE");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.exec("COMMIT");
  });
  capture_->clear();
  run(write_logs_to_db({page_record("a"), page_record("b")}, "v"));
  // The thread uses holder by reference, so it must end before holder goes out of scope, and the
  // lock must be released before the rows are read.
  release.join();
  EXPECT_TRUE(capture_->reports().empty());
  EXPECT_EQ(db_rows().size(), 2u);
}

TEST_F(LogDatabaseTest, NoPoolMeansBatchesVanishSilently) {
  // A regular file stands where a parent folder is needed, so the data folder below it cannot be
  // created and no pool comes about.
  std::ofstream(root_ / "blocker") << "x";
  folders::set_folder_override(root_ / "blocker" / "data", download_);
  (void)log_db_pool();
  // Cleared after the failed attempt to get a pool, so that what follows shows the batch alone
  // prints and reports nothing.
  capture_->clear();
  run(write_logs_to_db({page_record("lost")}, "v"));
  EXPECT_TRUE(capture_->lines().empty());
  EXPECT_TRUE(capture_->reports().empty());
}

TEST_F(LogDatabaseTest, ExistingTableOfAnotherShapeIsLeftAlone) {
  fs::create_directories(data_);
  {
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE logs (id INTEGER PRIMARY KEY, other TEXT)");
  }
  // Set-up still succeeds when a table of this name exists, whatever its columns are.
  EXPECT_TRUE(run(logger_initialized()));
  SQLite::Database db(log_db_path().string(), SQLite::OPEN_READONLY);
  // SQLite keeps the text of the CREATE statement in sqlite_master, so an exact match shows that
  // the table was neither rebuilt nor altered.
  SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE name = 'logs'");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "CREATE TABLE logs (id INTEGER PRIMARY KEY, other TEXT)");
}

TEST_F(LogDatabaseTest, ConnectionGivenBackAfterALargeReadHoldsNoPageCache) {
  fs::create_directories(data_);
  auto built = LogDbPool::build(log_db_path().string(), std::chrono::milliseconds(1000));
  ASSERT_TRUE(built.ok()) << built.error();
  auto pool = std::move(built).value();
  sqlite3* handle = nullptr;
  {
    auto lease = pool->borrow();
    ASSERT_TRUE(lease.ok());
    // The raw handle is kept past the lease only to recognise the same connection later.
    handle = lease->db().getHandle();
    ASSERT_TRUE(testing_support::fill_bulk_table(handle));
    ASSERT_TRUE(testing_support::read_bulk_table(handle));
    // More than 1 MiB must be cached here, otherwise the limit of 65536 bytes after the return
    // would prove nothing.
    EXPECT_GT(testing_support::cache_used(handle), 1 << 20);
  }
  // The pool's one open connection is the one just given back.
  auto again = pool->borrow();
  ASSERT_TRUE(again.ok());
  // The cache figure below means something only if this is the connection that did the large read.
  ASSERT_EQ(again->db().getHandle(), handle);
  EXPECT_LT(testing_support::cache_used(handle), 64 << 10);
}

TEST(LogStatementTexts, HaveTheirExactLengths) {
  // Pins the statement texts by length, so an edit that adds or removes a character shows up here.
  EXPECT_EQ(kCreateLogsTableSql.size(), 504u);
  EXPECT_EQ(kInsertLogSql.size(), 121u);
}

}  // namespace
}  // namespace vx::logger::test
