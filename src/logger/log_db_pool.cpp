/*
 * Keeps up to ten SQLite connections to the log database and lends them out one borrower at a
 * time. Borrowing prefers an idle connection, then opens a new one, then waits for a return until
 * the deadline. A lease hands its connection back when destroyed and holds the pool alive until
 * then. One process-wide pool is built on first use, and a failed build is remembered as no pool.
 */
#include "logger/log_db_pool.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <thread>

#include "platform/folders/folders.hpp"
#include "logger/console_output.hpp"
#include "base/settings/dotenv.hpp"
#include "base/settings/env_settings.hpp"
#include "base/text/utf8.hpp"

namespace vx::logger {
namespace {

// The database file is private to the user before SQLite first opens it.
void create_private_file(const std::string& path) {
  // The 0600 mode counts only when this call creates the file, which is why the mode of an
  // existing one is handled separately.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  (void)folders::make_file_private(path);
}

}  // namespace

LogDbPool::Lease::~Lease() {
  // A lease that was moved from holds null pointers and returns nothing, so a connection goes back
  // once.
  if (pool_ && db_) pool_->give_back(std::move(db_));
}

Result<std::shared_ptr<LogDbPool>, std::string> LogDbPool::build(std::string path,
                                                                 std::chrono::milliseconds wait) {
  // The constructor is private, so make_shared cannot be used. The shared_ptr must exist before
  // any borrow, which calls shared_from_this.
  std::shared_ptr<LogDbPool> pool(new LogDbPool(std::move(path), wait));
  auto first = pool->open_connection();
  if (!first) return err(std::move(first).error());
  {
    std::lock_guard lock(pool->mutex_);
    pool->open_count_ = 1;
    pool->idle_.push_back(std::move(first).value());
  }
  return pool;
}

Result<std::unique_ptr<SQLite::Database>, std::string> LogDbPool::open_connection() {
  try {
    create_private_file(path_);
    // NOMUTEX leaves out SQLite's lock per connection, so a connection may serve only one thread
    // at a time. Sole ownership by a lease keeps to that.
    auto db =
        std::make_unique<SQLite::Database>(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                      SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX);
    sqlite3_extended_result_codes(db->getHandle(), 1);
    sqlite3_busy_timeout(db->getHandle(), kBusyTimeoutMs);
    return db;
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
}

void LogDbPool::give_back(std::unique_ptr<SQLite::Database> db) {
  // An idle connection keeps no page cache (the export reads the whole table).
  sqlite3_db_release_memory(db->getHandle());
  {
    std::lock_guard lock(mutex_);
    // open_count_ stays as it is: it counts lent and idle connections together.
    idle_.push_back(std::move(db));
  }
  returned_.notify_one();
}

// Each round takes the first course open to it: test an idle connection, open one below the limit,
// or wait. The mutex is released around SQLite calls so that a slow one does not hold up other
// borrowers.
Result<LogDbPool::Lease, std::string> LogDbPool::borrow() {
  const auto deadline = std::chrono::steady_clock::now() + wait_;
  std::string last_error;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      lock.unlock();
      try {
        db->exec("SELECT 1;");
        return Lease(shared_from_this(), std::move(db));
      } catch (const std::exception& e) {
        last_error = e.what();
        db.reset();
        lock.lock();
        // The broken connection is already closed, so its slot is freed and the next round may
        // open a replacement.
        --open_count_;
        continue;
      }
    }
    if (open_count_ < kLogPoolMaxConnections) {
      // The slot is claimed before unlocking. With nine open, one borrower raises the count to ten
      // and a second one must wait instead of opening an eleventh.
      ++open_count_;
      lock.unlock();
      auto db = open_connection();
      if (db) return Lease(shared_from_this(), std::move(db).value());
      last_error = db.error();
      lock.lock();
      --open_count_;
      // Checked after the attempt, so even a zero wait gets one try at opening.
      if (std::chrono::steady_clock::now() >= deadline) break;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lock.lock();
      continue;
    }
    // A timeout alone does not end the loop: a connection returned at the last moment is still
    // used.
    if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty()) break;
  }
  std::string text = "timed out waiting for connection";
  if (!last_error.empty()) text += ": " + last_error;
  return err(std::move(text));
}

}  // namespace vx::logger

namespace vx {
namespace {

// Never destroyed: the writer thread may still use it while the process exits.
struct PoolGlobals {
  std::mutex pool_mutex;
  // True once a build was tried or the pool was closed, so a null pool with this set is a final
  // answer.
  bool pool_built = false;
  std::shared_ptr<logger::LogDbPool> pool;
};
PoolGlobals& globals() {
  static auto* g = new PoolGlobals;
  return *g;
}

}  // namespace

Result<std::string, std::string> get_log_database_path() {
  (void)settings::load_dotenv();
  auto folder = folders::data_folder();
  if (!folder) return err(std::string("Failed to create data directory"));
  std::string path = (*folder / folders::kLogDatabaseFileName).string();
  if (!is_valid_utf8(path)) return err(std::string("Database path for log is not valid UTF-8"));
  return path;
}

// The lock is held during the whole build, so callers arriving together get the same pool.
std::shared_ptr<logger::LogDbPool> log_db_pool() {
  std::lock_guard lock(globals().pool_mutex);
  if (globals().pool_built) return globals().pool;
  globals().pool_built = true;
  auto path = get_log_database_path();
  if (!path) {
    logger::print_line("Failed to get database URL: " + path.error(), logger::kRed);
    return nullptr;
  }
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(settings::db_pool_wait());
  auto pool = logger::LogDbPool::build(*path, wait);
  if (!pool) {
    logger::print_line("Failed to create pool: " + pool.error(), logger::kRed);
    return nullptr;
  }
  globals().pool = std::move(pool).value();
  return globals().pool;
}

void close_log_db_pool() {
  std::lock_guard lock(globals().pool_mutex);
  // Set even if no pool was ever built; otherwise a late caller would build one after the close.
  globals().pool_built = true;
  globals().pool.reset();
}

namespace logger::testing {
void reset_log_db_pool() {
  std::lock_guard lock(globals().pool_mutex);
  globals().pool_built = false;
  globals().pool.reset();
}
}  // namespace logger::testing

}  // namespace vx
