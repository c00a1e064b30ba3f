/*
 * Exercises the connection pool: its limit, how borrowers wait, what a returned connection is
 * reset to, and how a poisoned lock or an unopenable file is reported. The DbTest cases use the
 * process-wide pool through get_db_connection and the crud calls, with the fixture's limits of 10
 * connections, a 1 s wait and a 200 ms busy time-out. The ConnectionPoolTest cases build their own
 * pool on a temporary file, so they can choose a lifetime or a size of one. A borrowed connection
 * goes back when its PooledConnection is destroyed, which is why many tests use inner blocks. The
 * last cases cover settings and the database path.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_test_fixture.hpp"
#include "support/sqlite_cache.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;
using testing_db::DbTest;
using Clock = std::chrono::steady_clock;

TEST_F(DbTest, EleventhBorrowerTimesOutWithThePoolText) {
  // Holding the connections in a vector keeps all ten borrowed until the test ends.
  std::vector<db::PooledConnection> held;
  for (int i = 0; i < 10; ++i) {
    auto c = db::get_db_connection();
    ASSERT_TRUE(c.ok()) << i;
    held.push_back(std::move(c).value());
  }
  auto start = Clock::now();
  auto eleventh = db::get_db_connection();
  auto waited = Clock::now() - start;
  ASSERT_FALSE(eleventh.ok());
  EXPECT_EQ(eleventh.error().kind(), AppError::Kind::PoolError);
  EXPECT_EQ(eleventh.error().display(), "Connection pool error: timed out waiting for connection");
  // The pool waits 1000 ms; the bound leaves some room for timer differences while still ruling
  // out an immediate refusal.
  EXPECT_GE(waited, 900ms);
  // Nothing is logged on this path.
  EXPECT_EQ(logs.all().size(), 0u);
}

TEST_F(DbTest, WaitingBorrowerGetsAReturnedConnectionWithoutReopening) {
  std::vector<db::PooledConnection> held;
  for (int i = 0; i < 10; ++i) held.push_back(std::move(db::get_db_connection()).value());
  sqlite3* returned = held.back().handle();
  auto waiter = std::async(std::launch::async, [] { return db::get_db_connection(); });
  // Gives the other thread time to start waiting, so the connection is returned to a waiter and
  // not to an idle pool.
  std::this_thread::sleep_for(100ms);
  // Destroying the last element returns its connection.
  held.pop_back();
  auto got = waiter.get();
  ASSERT_TRUE(got.ok());
  // The same SQLite handle means the returned connection was passed on and no new one was opened.
  EXPECT_EQ(got->handle(), returned);
}

TEST_F(DbTest, BorrowersQueueBehindOneThatWaits) {
  std::vector<db::PooledConnection> held;
  for (int i = 0; i < 10; ++i) held.push_back(std::move(db::get_db_connection()).value());
  auto first = std::async(std::launch::async, [] { return db::get_db_connection(); });
  // Lets the first borrower get in and start its wait before the second one arrives.
  std::this_thread::sleep_for(200ms);
  auto start = Clock::now();
  auto second = std::async(std::launch::async, [] { return db::get_db_connection(); });
  // The first waiter times out (after its own 1 s); the second then waits its
  // own full second, since it could not even start waiting before.
  EXPECT_FALSE(first.get().ok());
  auto r = second.get();
  EXPECT_FALSE(r.ok());
  // The first wait ends at about 1000 ms and the second began at about 200 ms, so it lasts some
  // 800 ms in the queue plus 1000 ms of its own. Two waits side by side would end after about 1000
  // ms, under this bound.
  EXPECT_GE(Clock::now() - start, 1500ms);
}

TEST_F(DbTest, ManyConcurrentOperationsAllSucceed) {
  // Writers meet in SQLite's file lock; the real 5 s busy time-out orders them.
  auto settings = testing_db::small_pool_settings();
  settings.busy_timeout_ms = 5000;
  db::reset_db_pool_for_tests(settings);
  // Two more threads than the pool has connections, so borrowers may also have to wait for each
  // other.
  constexpr int kThreads = 12;
  std::vector<std::future<bool>> done;
  for (int t = 0; t < kThreads; ++t) {
    done.push_back(std::async(std::launch::async, [t] {
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        // The three records of one thread share a dataid; the table does not require it to be
        // unique, so 12 threads leave 36 rows.
        DirectoryData d{"id" + std::to_string(t), "m", "n", "e"};
        ok = ok && db_crud::blocking::create_directory_record(d).ok();
        ok = ok && db_crud::blocking::get_all_directory().ok();
      }
      return ok;
    }));
  }
  for (auto& f : done) EXPECT_TRUE(f.get());
  EXPECT_EQ(count_rows("Directory"), kThreads * 3);
}

TEST_F(DbTest, PoisonedLockFailsEveryBorrow) {
  db::poison_db_pool_for_tests();
  // A plain read is refused too, since every operation has to take the pool lock to borrow.
  auto c = db_crud::blocking::read_app_settings();
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().display(), "Internal error: Mutex is poisoned");
  EXPECT_EQ(logs.count("get_db_connection Mutex is poisoned"), 1);
}

TEST_F(DbTest, LockHolderLeavingByExceptionPoisonsTheLock) {
  try {
    // The guard is destroyed while the exception unwinds, and that marks the lock as poisoned.
    // Catching the exception outside does not undo it.
    auto locked = db::lock_db_pool();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(db::get_db_connection().error().display(), "Internal error: Mutex is poisoned");
}

TEST_F(DbTest, ConnectionLeftInATransactionIsRolledBackWhenReturned) {
  {
    auto c = db::get_db_connection();
    // BEGIN IMMEDIATE takes the write lock at once, and the block ends with the transaction still
    // open.
    ASSERT_EQ(sqlite3_exec(c->handle(),
                           "BEGIN IMMEDIATE; INSERT INTO Ble (mobileno,isble,bleid) "
                           "VALUES ('m',1,'b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  // Otherwise this write would meet the held write lock.
  EXPECT_TRUE(db_crud::blocking::create_ble("other", "x").ok());
  // The one row is "other"; the row "m" was rolled back with its transaction.
  EXPECT_EQ(count_rows("Ble"), 1);
}

TEST_F(DbTest, BusyDatabaseWaitsTheBusyTimeOutThenFails) {
  // Taken on the second connection, so the pooled one meets a lock it cannot get.
  exec("BEGIN EXCLUSIVE");
  auto start = Clock::now();
  auto r = db_crud::blocking::clear_all_bles();
  auto waited = Clock::now() - start;
  // Released before the assertions, because a failing ASSERT leaves the test at once.
  exec("ROLLBACK");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Database error: database is locked");
  EXPECT_GE(waited, 150ms);  // the test pool's 200 ms busy time-out
}

TEST(ConnectionPoolTest, BuildFailsWithTheLastOpenErrorWhenTheFileCannotBeOpened) {
  db::PoolSettings s = testing_db::small_pool_settings();
  s.wait = 300ms;
  auto pool = db::ConnectionPool::build("/nonexistent-folder/x/VORMILEX_APP.db", s);
  ASSERT_FALSE(pool.ok());
  // rfind with position 0 is a prefix test: the pool's own text comes first and SQLite's reason
  // follows it.
  EXPECT_EQ(pool.error().rfind("timed out waiting for connection: ", 0), 0u) << pool.error();
  EXPECT_NE(pool.error().find("unable to open database file"), std::string::npos) << pool.error();
}

TEST(ConnectionPoolTest, ExpiredConnectionsAreReplacedAtHandOut) {
  // mkdtemp writes the final name over the X characters, so the pattern must be a writable array.
  char pattern[] = "/tmp/vx-pool-XXXXXX";
  std::string dir = mkdtemp(pattern);
  db::PoolSettings s = testing_db::small_pool_settings();
  s.max_size = 1;
  // With a lifetime of zero, any connection is already too old when it comes back.
  s.max_lifetime = std::chrono::seconds(0);
  auto pool = db::ConnectionPool::build(dir + "/a.db", s);
  ASSERT_TRUE(pool.ok());
  {
    auto c = (*pool)->get();
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(sqlite3_exec(c->handle(), "SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ((*pool)->open_count(), 0u);  // closed when returned past its lifetime
  // The pool may hold only one connection, so this works only if closing the old one freed its
  // place.
  EXPECT_TRUE((*pool)->get().ok());
  std::filesystem::remove_all(dir);
}

TEST(ConnectionPoolTest, IdleConnectionsKeepOnlyASmallPageCache) {
  char pattern[] = "/tmp/vx-pool-XXXXXX";
  std::string dir = mkdtemp(pattern);
  db::PoolSettings s = testing_db::small_pool_settings();
  // With a single connection, each borrow below measures the page cache of the same handle.
  s.max_size = 1;
  auto pool = db::ConnectionPool::build(dir + "/a.db", s);
  ASSERT_TRUE(pool.ok());
  // 512 << 10 is 524,288 bytes, half of the 1 << 20 that the big read must exceed.
  constexpr int kSmall = 512 << 10;
  {
    auto c = (*pool)->get();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(testing_support::fill_bulk_table(c->handle()));
    ASSERT_TRUE(testing_support::read_bulk_table(c->handle()));
    // The read paged the table in: well over a megabyte while borrowed.
    EXPECT_GT(testing_support::cache_used(c->handle()), 1 << 20);
  }
  {
    auto again = (*pool)->get();
    ASSERT_TRUE(again.ok());
    // The cache was over a megabyte when the connection was returned, so it was cut down between
    // the two borrows.
    EXPECT_LE(testing_support::cache_used(again->handle()), kSmall);
    // A small read's pages stay for the next borrower.
    ASSERT_EQ(sqlite3_exec(again->handle(), "SELECT count(*) FROM sqlite_master", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  auto third = (*pool)->get();
  ASSERT_TRUE(third.ok());
  // Above zero shows that a cache already small enough is kept, not emptied on each return.
  EXPECT_GT(testing_support::cache_used(third->handle()), 0);
  EXPECT_LE(testing_support::cache_used(third->handle()), kSmall);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(PoolSettingsTest, WaitComesFromTheEnvironmentAndTheRestIsFixed) {
  setenv("VORMILEX_DB_POOL_WAIT_S", "3", 1);
  auto s = db::PoolSettings::from_environment();
  // The variable is in seconds and the setting in milliseconds, so 3 becomes 3000.
  EXPECT_EQ(s.wait, std::chrono::milliseconds(3000));
  EXPECT_EQ(s.max_size, 10u);
  EXPECT_EQ(s.busy_timeout_ms, 5000);
  // Removed to see the 30 s default, and so that later tests in this process do not inherit the
  // value.
  unsetenv("VORMILEX_DB_POOL_WAIT_S");
  EXPECT_EQ(db::PoolSettings::from_environment().wait, std::chrono::milliseconds(30000));
}

TEST(DatabaseUrlTest, PathThatIsNotUtf8IsRefused) {
  testing_db::TempHome home;
  // The byte 0xFF cannot occur anywhere in valid UTF-8.
  setenv("XDG_DATA_HOME", (home.root().string() + "/bad\xff").c_str(), 1);
  auto url = db::get_database_url();
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "Database path is not valid UTF-8");
}

}  // namespace
}  // namespace vx
