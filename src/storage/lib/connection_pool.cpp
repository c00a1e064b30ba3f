#include "storage/lib/connection_pool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "storage/lib/db_log.hpp"
#include "base/settings/env_settings.hpp"

namespace vx::db {
using Clock = std::chrono::steady_clock;

PoolSettings PoolSettings::from_environment() {
  PoolSettings settings;
  settings.wait = std::chrono::duration_cast<std::chrono::milliseconds>(settings::db_pool_wait());
  return settings;
}

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool,
                                   std::unique_ptr<SQLite::Database> db, Clock::time_point created)
    : pool_(std::move(pool)), database_(std::move(db)), created_(created) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept = default;

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    if (pool_ && database_) pool_->give_back(std::move(database_), created_);
    pool_ = std::move(other.pool_);
    database_ = std::move(other.database_);
    created_ = other.created_;
  }
  return *this;
}

PooledConnection::~PooledConnection() {
  if (pool_ && database_) pool_->give_back(std::move(database_), created_);
}

ConnectionPool::ConnectionPool(std::string path, PoolSettings settings)
    : path_(std::move(path)), settings_(settings) {}

namespace {

// The page cache an idle connection may keep.
constexpr int kIdleCacheBytes = 512 << 10;

int cache_used(sqlite3* handle) {
  int current = 0;
  int highest = 0;
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
  return current;
}

// The database file is made by us, private to the user, before SQLite opens
// it (SQLite would create it with the umask's mode).
void make_private_file(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

bool passes_test(sqlite3* handle) {
  return sqlite3_exec(handle, "SELECT 1;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

Result<std::unique_ptr<SQLite::Database>, std::string> ConnectionPool::open_connection() {
  make_private_file(path_);
  try {
    auto db = std::make_unique<SQLite::Database>(path_, kOpenFlags);
    sqlite3_extended_result_codes(db->getHandle(), 1);
    // Through the C API: no pragma runs on our connections.
    sqlite3_busy_timeout(db->getHandle(), settings_.busy_timeout_ms);
    if (!passes_test(db->getHandle())) {
      return err(std::string(sqlite3_errmsg(db->getHandle())));
    }
    return db;
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
}

std::string ConnectionPool::timeout_text() const {
  std::string text = kPoolTimeoutText;
  if (!last_open_error_.empty()) text += ": " + last_open_error_;
  return text;
}

Result<std::shared_ptr<ConnectionPool>, std::string> ConnectionPool::build(std::string path,
                                                                           PoolSettings settings) {
  auto pool = std::make_shared<ConnectionPool>(std::move(path), settings);
  const auto deadline = Clock::now() + settings.wait;
  auto backoff = std::chrono::milliseconds(50);
  while (pool->open_ < settings.max_size) {
    auto db = pool->open_connection();
    if (db) {
      std::lock_guard lock(pool->mutex_);
      pool->idle_.push_back(Idle{std::move(db).value(), Clock::now(), Clock::now()});
      ++pool->open_;
      continue;
    }
    pool->last_open_error_ = db.error();
    log_record("connection pool failed to open a connection", LogLevel::Error,
               nlohmann::json{{"error", db.error()}}, kDbLibFile);
    if (Clock::now() + backoff >= deadline) {
      return err(pool->timeout_text());
    }
    std::this_thread::sleep_for(backoff);
    backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
  }
  return pool;
}

Result<PooledConnection, std::string> ConnectionPool::get() {
  const auto deadline = Clock::now() + settings_.wait;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!idle_.empty()) {
      Idle slot = std::move(idle_.front());
      idle_.pop_front();
      const auto now = Clock::now();
      bool expired = now - slot.created > settings_.max_lifetime ||
                     now - slot.returned > settings_.idle_timeout;
      if (!expired && passes_test(slot.database->getHandle())) {
        return PooledConnection(shared_from_this(), std::move(slot.database), slot.created);
      }
      // Expired or broken: close it and make room for a fresh one.
      --open_;
      lock.unlock();
      slot.database.reset();
      lock.lock();
    }
    if (open_ < settings_.max_size) {
      ++open_;
      lock.unlock();
      auto db = open_connection();
      lock.lock();
      if (db) return PooledConnection(shared_from_this(), std::move(db).value(), Clock::now());
      --open_;
      last_open_error_ = db.error();
      lock.unlock();
      log_record("connection pool failed to open a connection", LogLevel::Error,
                 nlohmann::json{{"error", last_open_error_}}, kDbLibFile);
      lock.lock();
      if (Clock::now() >= deadline) return err(timeout_text());
      returned_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
      continue;
    }
    if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
        open_ >= settings_.max_size) {
      return err(timeout_text());
    }
  }
}

void ConnectionPool::give_back(std::unique_ptr<SQLite::Database> db, Clock::time_point created) {
  // A connection left inside a transaction by a failed caller would hold the
  // write lock for every later borrower.
  if (!sqlite3_get_autocommit(db->getHandle())) {
    sqlite3_exec(db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Ten idle connections would each keep what their largest read paged in
  // (2 MB by default) for as long as the program runs. One that holds more
  // than a small cache lets it go; a smaller one stays warm for the next
  // lookup, which would otherwise read every page again.
  if (cache_used(db->getHandle()) > kIdleCacheBytes) sqlite3_db_release_memory(db->getHandle());
  std::unique_lock lock(mutex_);
  if (Clock::now() - created > settings_.max_lifetime) {
    --open_;
    lock.unlock();
    db.reset();
    returned_.notify_one();
    return;
  }
  idle_.push_back(Idle{std::move(db), created, Clock::now()});
  lock.unlock();
  returned_.notify_one();
}

std::size_t ConnectionPool::idle_count() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t ConnectionPool::open_count() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace vx::db
