/*
 * Writes a batch of log records to the database in one transaction. The coroutine hands its batch
 * to a blocking worker when a runtime exists and otherwise does the work in place. The blocking
 * part borrows a connection, begins, inserts row by row and commits; the lease gives the
 * connection back on each way out. Errors end in console output and an error report and are not
 * passed on to the caller.
 */
#include "logger/log_db_batch.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "base/errors/app_error.hpp"
#include "base/errors/json_text.hpp"
#include "logger/console_output.hpp"
#include "logger/error_report.hpp"
#include "logger/log_capture.hpp"
#include "logger/log_db_pool.hpp"
#include "logger/log_level_names.hpp"
#include "logger/log_time.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

void fail(const std::string& printed_prefix, const char* report, const std::string& error) {
  logger::print_line(printed_prefix + error, logger::kRedOnBrightWhite);
  forward_to_error_report(report, LogLevel::Error,
                          nlohmann::json{{"error", json_string_value(error)}});
}

// A record without its own time is stamped with the moment of writing, at offset zero. A stored
// offset of 19800 seconds is written as "+05:30".
std::string row_timestamp(const LogMessage& r) {
  if (r.timestamp) {
    return logger::format_rfc3339(logger::instant_of(r.timestamp->utc),
                                  r.timestamp->offset_seconds);
  }
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  return logger::format_rfc3339(now, 0);
}

void insert_row(SQLite::Database& db, const LogMessage& r, const std::string& version) {
  std::string timestamp = row_timestamp(r);
  std::string level(logger::level_written_name(r.level));
  std::string lineno = std::to_string(r.lineno);
  // A missing object is stored as empty text, not NULL.
  std::string object = r.object ? compact_json(*r.object) : std::string();
  SQLite::Statement insert(db, std::string(kInsertLogSql));
  insert.bind(1, version);
  insert.bind(2, timestamp);
  insert.bind(3, level);
  insert.bind(4, r.file);
  insert.bind(5, lineno);
  insert.bind(6, r.message);
  insert.bind(7, object);
  insert.exec();
  // Runs after exec, so a row that threw is not captured; a captured row can still be lost if the
  // COMMIT fails.
  logger::testing::capture_output(logger::testing::Output::LogDatabase,
                                  version + "," + timestamp + "," + level + "," + r.file + "," +
                                      lineno + "," + r.message + "," + object);
}

}  // namespace

void write_logs_to_db_blocking(std::vector<LogMessage> entries, std::string version_name) {
  auto pool = log_db_pool();
  if (!pool) return;
  auto lease = pool->borrow();
  if (!lease) {
    fail("Failed to get DB connection from pool: ", "Logger Failed to get DB connection from pool",
         lease.error());
    return;
  }
  SQLite::Database& db = lease->db();
  try {
    // DEFERRED takes no lock yet, so a busy database shows up at the first insert or later, not
    // here.
    db.exec("BEGIN DEFERRED");
  } catch (const std::exception& e) {
    fail("Failed to start database transaction: ", "Logger Failed to start database transaction",
         e.what());
    return;
  }
  for (const LogMessage& r : entries) {
    // The try sits inside the loop so that one bad row does not stop the rows after it.
    try {
      insert_row(db, r, version_name);
    } catch (const std::exception& e) {
      fail("Failed to write log to the database: ", "Logger Failed to write log to the database",
           e.what());
    }
  }
  try {
    db.exec("COMMIT");
    logger::print_line("Transaction committed successfully.", logger::kPaleGreen);
  } catch (const std::exception& e) {
    std::string text = e.what();
    // Autocommit is 0 while a transaction is still open. It must be ended before the lease returns
    // the connection, or the next borrower's BEGIN would fail.
    if (sqlite3_get_autocommit(db.getHandle()) == 0) {
      try {
        db.exec("ROLLBACK");
      } catch (const std::exception&) {
      }
    }
    fail("Failed to commit transaction: ", "Logger Failed to commit transaction", text);
  }
}

Task<void> write_logs_to_db(std::vector<LogMessage> entries, std::string version_name) {
  auto rt = try_get_runtime_handle();
  if (!rt) {
    write_logs_to_db_blocking(std::move(entries), std::move(version_name));
    co_return;
  }
  // The batch stays in this frame; the work borrows it by pointer.
  std::vector<LogMessage> batch = std::move(entries);
  std::string version = std::move(version_name);
  auto* batch_ptr = &batch;
  auto* version_ptr = &version;
  auto write = [batch_ptr, version_ptr] {
    write_logs_to_db_blocking(std::move(*batch_ptr), std::move(*version_ptr));
  };
  // This must be awaited here: the lambda points into this frame, and the pointers would dangle if
  // the coroutine ended first.
  co_await run_blocking(*rt, std::move(write));
}

}  // namespace vx
