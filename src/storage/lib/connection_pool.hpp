#pragma once
// A small pool of SQLite connections to one database file: a fixed number of
// connections kept open, "SELECT 1;" before each hand-out, a bounded wait.
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "base/errors/result.hpp"

namespace vx::db {

struct PoolSettings {
  std::size_t max_size = 10;
  // How long building and borrowing wait for a connection.
  std::chrono::milliseconds wait{30000};
  std::chrono::seconds idle_timeout{600};
  std::chrono::seconds max_lifetime{1800};
  int busy_timeout_ms = 5000;
  // The pool's wait comes from VORMILEX_DB_POOL_WAIT_S; the rest is fixed.
  static PoolSettings from_environment();
};

// Read-write, create, URI file names, no SQLite mutex (one thread at a time
// per connection); extended result codes are switched on after opening.
inline constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

inline constexpr const char* kPoolTimeoutText = "timed out waiting for connection";

class ConnectionPool;

// A borrowed connection; going out of scope gives it back to the pool open.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ~PooledConnection();

  sqlite3* handle() const { return database_->getHandle(); }
  SQLite::Database& database() const { return *database_; }

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<SQLite::Database> db,
                   std::chrono::steady_clock::time_point created);
  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<SQLite::Database> database_;
  std::chrono::steady_clock::time_point created_;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  // Opens max_size connections, retrying failed opens until the wait ends;
  // the error is the pool's text ("timed out waiting for connection", then
  // ": " and the last open failure when there was one).
  static Result<std::shared_ptr<ConnectionPool>, std::string> build(std::string path,
                                                                    PoolSettings settings);

  // A tested connection, waiting up to the pool's wait for one to be free.
  Result<PooledConnection, std::string> get();

  const std::string& path() const { return path_; }
  const PoolSettings& settings() const { return settings_; }
  std::size_t idle_count() const;
  std::size_t open_count() const;

  // Private: use build().
  ConnectionPool(std::string path, PoolSettings settings);

 private:
  friend class PooledConnection;
  struct Idle {
    std::unique_ptr<SQLite::Database> database;
    std::chrono::steady_clock::time_point created;
    std::chrono::steady_clock::time_point returned;
  };

  Result<std::unique_ptr<SQLite::Database>, std::string> open_connection();
  void give_back(std::unique_ptr<SQLite::Database> db,
                 std::chrono::steady_clock::time_point created);
  std::string timeout_text() const;

  std::string path_;
  PoolSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::deque<Idle> idle_;
  std::size_t open_ = 0;
  std::string last_open_error_;
};

}  // namespace vx::db
