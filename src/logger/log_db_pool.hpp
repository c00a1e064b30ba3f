#pragma once
// LOG_DB_POOL: the connection pool of the log database "VORMILEX_LOG.db".
#include <SQLiteCpp/Database.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors/result.hpp"

namespace vx::logger {

inline constexpr std::size_t kLogPoolMaxConnections = 10;
inline constexpr int kBusyTimeoutMs = 5000;

class LogDbPool : public std::enable_shared_from_this<LogDbPool> {
 public:
  // A borrowed connection; goes back to the pool when dropped.
  class Lease {
   public:
    Lease(std::shared_ptr<LogDbPool> pool, std::unique_ptr<SQLite::Database> db)
        : pool_(std::move(pool)), db_(std::move(db)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept = default;
    ~Lease();
    SQLite::Database& db() { return *db_; }

   private:
    std::shared_ptr<LogDbPool> pool_;
    std::unique_ptr<SQLite::Database> db_;
  };

  // Opens the first connection to prove the file usable; more are opened on
  // demand up to ten. wait bounds every borrow.
  static Result<std::shared_ptr<LogDbPool>, std::string> build(std::string path,
                                                               std::chrono::milliseconds wait);

  // A tested connection ("SELECT 1;"), or "timed out waiting for connection"
  // (with the last opening error after ": ") once the wait has passed.
  Result<Lease, std::string> borrow();

  const std::string& path() const { return path_; }

 private:
  LogDbPool(std::string path, std::chrono::milliseconds wait)
      : path_(std::move(path)), wait_(wait) {}
  Result<std::unique_ptr<SQLite::Database>, std::string> open_connection();
  void give_back(std::unique_ptr<SQLite::Database> db);

  std::string path_;
  std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<SQLite::Database>> idle_;
  std::size_t open_count_ = 0;
};

}  // namespace vx::logger

namespace vx {

// Full path of the log database in the data folder (created when missing), or
// "Failed to obtain project directories" / "Failed to create data directory"
// / "Database path for log is not valid UTF-8".
Result<std::string, std::string> get_log_database_path();

// LOG_DB_POOL: built on the first call (failures printed in red), then the
// same pool, or null, for the rest of the run.
std::shared_ptr<logger::LogDbPool> log_db_pool();

// At the end of the run: drops LOG_DB_POOL for good (its connections close
// once given back); later batches find no pool and vanish, as without one.
void close_log_db_pool();

namespace logger::testing {
// Forgets LOG_DB_POOL so that the next call builds it again.
void reset_log_db_pool();
}  // namespace logger::testing

}  // namespace vx
