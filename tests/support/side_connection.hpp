#pragma once
// Statements on a second connection to a test's database file, as another
// program would open it: setting rows up behind the pool, reading what is on
// disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace vx::test_support {

inline void exec_on(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
}

// The rows of a table (with an optional WHERE clause).
inline long long count_rows_on(sqlite3* db, const std::string& table) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "SELECT count(*) FROM " + table;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  sqlite3_step(stmt);
  const long long n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

// The first column of every row, NULL as "<NULL>".
inline std::vector<std::string> column_texts_on(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(stmt, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "<NULL>");
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace vx::test_support
