#pragma once
// Fills a table of a connection with a few megabytes and reads it whole, so
// that its page cache holds far more than a handful of pages.
#include <sqlite3.h>

#include <string>

namespace vx::testing_support {

inline constexpr int kBulkRows = 2000;
inline constexpr int kBulkRowBytes = 2000;

inline bool fill_bulk_table(sqlite3* handle) {
  const std::string sql =
      "CREATE TABLE bulk(v BLOB);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kBulkRows) + ") INSERT INTO bulk SELECT randomblob(" +
      std::to_string(kBulkRowBytes) + ") FROM n;";
  return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

inline bool read_bulk_table(sqlite3* handle) {
  return sqlite3_exec(handle, "SELECT sum(length(v)) FROM bulk;", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

// Bytes of page cache the connection holds now.
inline int cache_used(sqlite3* handle) {
  int current = 0;
  int highest = 0;
  sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
  return current;
}

}  // namespace vx::testing_support
