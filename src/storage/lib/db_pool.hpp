#pragma once
// DB_POOL: the process-wide pool of the main database, built on first use,
// and get_db_connection, the one way statements borrow a connection.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "storage/lib/connection_pool.hpp"
#include "base/errors/app_error.hpp"

namespace vx::db {

// The main database's path as text, the data folder created on the way; or
// the error text "Failed to obtain project directories", "Failed to create
// data directory" or "Database path is not valid UTF-8".
Result<std::string, std::string> get_database_url();

// DB_POOL's lock, held for the life of this value. While it is held no other
// borrower can borrow; connections can still be given back. A holder that
// leaves by an exception marks the lock as poisoned, for good.
class LockedDbPool {
 public:
  ~LockedDbPool();
  LockedDbPool(const LockedDbPool&) = delete;
  LockedDbPool& operator=(const LockedDbPool&) = delete;

  bool poisoned() const;
  // The pool, or null when its build failed.
  ConnectionPool* pool() const;

  struct Cell;

 private:
  friend LockedDbPool lock_db_pool();
  explicit LockedDbPool(std::shared_ptr<Cell> cell);
  std::shared_ptr<Cell> cell_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_lock_;
};

// Takes DB_POOL (building it on first use) and locks it. The start-up hook
// uses this to create the tables on one connection.
LockedDbPool lock_db_pool();

// A connection of the main database: InternalError "Mutex is poisoned" or
// "Pool not initialized" (each logged), or PoolError with the pool's text
// when no connection comes within the pool's wait.
AppResult<PooledConnection> get_db_connection();

// At the end of the run: drops the pool, so its idle connections close (a
// connection still borrowed closes when it is given back). Later borrowers get
// "Pool not initialized". Waits for the pool lock at most `max`.
void close_db_pool(std::chrono::milliseconds max = std::chrono::seconds(1));

// Tests only: forget DB_POOL so that the next use builds it again, with the
// given settings (else those of the environment).
void reset_db_pool_for_tests(std::optional<PoolSettings> settings = std::nullopt);
// Tests only: mark DB_POOL's lock as poisoned.
void poison_db_pool_for_tests();

}  // namespace vx::db
