/*
 * Keeps one shared cell for the whole process, holding the main database's pool, a lock and a
 * poisoned flag. The first user builds the cell under g_cell_mutex; borrowers then take the cell's
 * own lock, check the flag and the pool, and ask the pool for a connection. The two locks are
 * taken one after the other, not nested, so a long wait for a connection does not block code that
 * needs just the cell pointer.
 */
#include "storage/lib/db_pool.hpp"

#include <exception>
#include <thread>

#include "storage/lib/db_log.hpp"
#include "platform/folders/folders.hpp"
#include "base/settings/dotenv.hpp"
#include "base/text/utf8.hpp"

namespace vx::db {

struct LockedDbPool::Cell {
  std::mutex mutex;
  bool poisoned = false;
  std::shared_ptr<ConnectionPool> pool;
};

namespace {

// Guards g_cell and g_test_settings; build_cell reads the latter while db_pool_cell holds this
// lock.
std::mutex g_cell_mutex;
std::shared_ptr<LockedDbPool::Cell> g_cell;
std::optional<PoolSettings> g_test_settings;

}  // namespace

Result<std::string, std::string> get_database_url() {
  auto folder = folders::find_data_folder();
  if (!folder) return err(std::string("Failed to obtain project directories"));
  if (!folders::create_private_folder(*folder)) {
    return err(std::string("Failed to create data directory"));
  }
  std::string path = (*folder / folders::kAppDatabaseFileName).string();
  if (!is_valid_utf8(path)) return err(std::string("Database path is not valid UTF-8"));
  return path;
}

namespace {

std::shared_ptr<LockedDbPool::Cell> build_cell() {
  auto cell = std::make_shared<LockedDbPool::Cell>();
  settings::load_dotenv();
  auto url = get_database_url();
  if (!url) {
    log_record("get_database_url Failed to get database URL", LogLevel::Error,
               nlohmann::json{{"error", url.error()}}, kDbLibFile);
    // db_pool_cell keeps this cell with its null pool, so the next borrow does not try the build
    // again.
    return cell;
  }
  PoolSettings settings = g_test_settings.value_or(PoolSettings::from_environment());
  auto pool = ConnectionPool::build(*url, settings);
  if (!pool) {
    log_record("get_database_url Failed to create pool", LogLevel::Error,
               nlohmann::json{{"error", pool.error()}}, kDbLibFile);
    return cell;
  }
  // A file made by an earlier version or another program is made private too.
  (void)folders::make_file_private(*url);
  cell->pool = std::move(pool).value();
  return cell;
}

std::shared_ptr<LockedDbPool::Cell> db_pool_cell() {
  // Held through the build: concurrent first users wait for the one build.
  std::lock_guard lock(g_cell_mutex);
  if (!g_cell) g_cell = build_cell();
  return g_cell;
}

}  // namespace

// Members are initialised in declared order: cell_ must be set before lock_ reaches into it, and
// on destruction the lock is released before the cell can be freed.
LockedDbPool::LockedDbPool(std::shared_ptr<Cell> cell)
    : cell_(std::move(cell)),
      lock_(cell_->mutex),
      exceptions_at_lock_(std::uncaught_exceptions()) {}

LockedDbPool::~LockedDbPool() {
  // Compared with the count taken at lock time, so a guard used normally while another exception
  // is already unwinding does not poison: 1 > 1 is false, while a new exception gives 2 > 1.
  if (std::uncaught_exceptions() > exceptions_at_lock_) cell_->poisoned = true;
}

bool LockedDbPool::poisoned() const { return cell_->poisoned; }
ConnectionPool* LockedDbPool::pool() const { return cell_->pool.get(); }

LockedDbPool lock_db_pool() { return LockedDbPool(db_pool_cell()); }

AppResult<PooledConnection> get_db_connection() {
  LockedDbPool locked = lock_db_pool();
  if (locked.poisoned()) {
    log_record("get_db_connection Mutex is poisoned", LogLevel::Error, std::nullopt, kDbLibFile);
    return err(AppError::internal("Mutex is poisoned"));
  }
  if (!locked.pool()) {
    log_record("get_db_connection Connection pool is not initialized", LogLevel::Error,
               std::nullopt, kDbLibFile);
    return err(AppError::internal("Pool not initialized"));
  }
  // The lock stays held through the wait: borrowers queue behind each other.
  auto connection = locked.pool()->get();
  if (!connection) return err(AppError::pool(connection.error()));
  return std::move(connection).value();
}

void close_db_pool(std::chrono::milliseconds max) {
  std::shared_ptr<LockedDbPool::Cell> cell;
  {
    std::lock_guard lock(g_cell_mutex);
    cell = g_cell;
  }
  if (!cell) return;
  // A start that is ended between its table check and its last step still
  // holds the lock; the files are whole either way.
  const auto until = std::chrono::steady_clock::now() + max;
  while (!cell->mutex.try_lock()) {
    // Checked after a failed try, so a max of zero still makes one attempt; giving up leaves the
    // pool in place.
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(cell->mutex, std::adopt_lock);
  // g_cell itself stays set, which keeps later borrowers from building a new pool.
  cell->pool.reset();
}

void reset_db_pool_for_tests(std::optional<PoolSettings> settings) {
  std::lock_guard lock(g_cell_mutex);
  g_cell.reset();
  g_test_settings = settings;
}

void poison_db_pool_for_tests() {
  auto cell = db_pool_cell();
  std::lock_guard lock(cell->mutex);
  cell->poisoned = true;
}

}  // namespace vx::db
