#pragma once
// A fresh main database in a private temporary home for each test, the
// installation key in memory, small pool waits, and the database module's
// log records collected.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "storage/lib/db_log.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/secret_columns.hpp"
#include "platform/secret_store/secret_store.hpp"
#include "support/doubles/memory_secret_store.hpp"
#include "support/side_connection.hpp"
#include "support/temp_home.hpp"
#include "base/errors/json_text.hpp"

namespace vx::testing_db {

inline db::PoolSettings small_pool_settings() {
  db::PoolSettings s;
  s.max_size = 10;
  s.wait = std::chrono::milliseconds(1000);
  s.busy_timeout_ms = 200;
  return s;
}

// The database code's records, seen at each log call.
class LogRecords {
 public:
  std::vector<testing::RecordedLog> all() const { return recorder_.records(); }
  int count(const std::string& message) const { return static_cast<int>(recorder_.count(message)); }
  // Every text a record carries: message, object, file.
  bool any_contains(const std::string& needle) const {
    for (const auto& r : recorder_.records()) {
      if (r.message.find(needle) != std::string::npos) return true;
      if (r.object && compact_json(*r.object).find(needle) != std::string::npos) return true;
    }
    return false;
  }
  void clear() { recorder_.clear(); }

 private:
  testing::LogRecorder recorder_{testing::LogRecorder::files({db::kDbLibFile, db::kDbCrudFile})};
};

using test_support::TempHome;

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::set_secret_stores_for_tests(secret_store::make_memory_store(),
                                    secret_store::make_memory_store());
    db::reset_db_pool_for_tests(small_pool_settings());
    if (create_schema_) {
      auto locked = db::lock_db_pool();
      ASSERT_NE(locked.pool(), nullptr);
      auto connection = locked.pool()->get();
      ASSERT_TRUE(connection.ok());
      ASSERT_TRUE(db::create_tables(connection->handle()).ok());
    }
    logs.clear();
  }
  void TearDown() override { db::reset_db_pool_for_tests(small_pool_settings()); }

  // A separate connection, as another program would open the file.
  sqlite3* raw() {
    if (!raw_) {
      EXPECT_EQ(sqlite3_open(home.database_file().c_str(), &raw_), SQLITE_OK);
    }
    return raw_;
  }
  void exec(const std::string& sql) { test_support::exec_on(raw(), sql); }
  long long count_rows(const std::string& table) {
    return test_support::count_rows_on(raw(), table);
  }
  std::vector<std::string> column_texts(const std::string& sql) {
    return test_support::column_texts_on(raw(), sql);
  }
  ~DbTest() override {
    if (raw_) sqlite3_close(raw_);
  }

  bool create_schema_ = true;
  TempHome home;
  LogRecords logs;

 private:
  sqlite3* raw_ = nullptr;
};

}  // namespace vx::testing_db
