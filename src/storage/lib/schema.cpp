/*
 * Builds the SQL text of the main database's tables once and sends it statement by statement.
 * build_statements joins column lists through create_statement, schema_statements keeps the result
 * for the process, and create_tables prepares and runs each text in array order. Running it again
 * on a complete database changes nothing, but a table that exists keeps its old columns, so
 * editing a column list here has no effect on existing files.
 */
#include "storage/lib/schema.hpp"

#include <vector>

#include "storage/lib/sql_statement.hpp"

namespace vx::db {

const std::array<const char*, 12> kTableNames = {
    "PlatformId",  "EncryptionKeys",      "AppData",    "EncryptedPass", "Pass",
    "PassUsage",   "EncryptedSharedPass", "SharedPass", "Directory",     "Ble",
    "AppSettings", "AuthSettings"};

namespace {

// With two columns the first is followed by a comma (1 < 2) and the last by a bare newline (2 < 2
// is false), since SQL allows no trailing comma. Names go in unescaped, so pass fixed text.
std::string create_statement(const char* table, const std::vector<const char*>& columns) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table + " (\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sql += "            ";
    sql += columns[i];
    sql += i + 1 < columns.size() ? ",\n" : "\n";
  }
  sql += "        )";
  return sql;
}

// Shared by Pass and SharedPass, so a change here alters both definitions.
const std::vector<const char*> kPassColumns = {
    "id INTEGER PRIMARY KEY", "uid TEXT NOT NULL",        "name TEXT NOT NULL",
    "url TEXT NOT NULL",      "onlyble BOOLEAN NOT NULL", "data TEXT NOT NULL",
    "passtype TEXT NOT NULL", "passperiod TEXT NOT NULL"};

// The tables follow the order of kTableNames, and the insert comes last because it needs
// AuthSettings to exist. The size is fixed at 13: one statement too few would leave an empty
// string, which Statement::prepare turns into the error "empty statement".
std::array<std::string, 13> build_statements() {
  return {
      create_statement("PlatformId", {"id INTEGER PRIMARY KEY", "platform_id TEXT NOT NULL"}),
      create_statement("EncryptionKeys", {"id INTEGER PRIMARY KEY", "key TEXT NOT NULL"}),
      create_statement("AppData", {"id INTEGER PRIMARY KEY", "mobileno TEXT NOT NULL UNIQUE",
                                   "salt TEXT", "isotpsent BOOLEAN NOT NULL",
                                   "isotpverified BOOLEAN NOT NULL", "isnewuser BOOLEAN NOT NULL",
                                   "isshowwelcome BOOLEAN NOT NULL", "token TEXT", "pass TEXT"}),
      create_statement("EncryptedPass", {"id INTEGER PRIMARY KEY", "uid TEXT NOT NULL",
                                         "credentials TEXT NOT NULL"}),
      create_statement("Pass", kPassColumns),
      create_statement("PassUsage",
                       {"id INTEGER PRIMARY KEY", "uid TEXT NOT NULL",
                        "usage_count INTEGER NOT NULL DEFAULT 0", "last_used TIMESTAMP NOT NULL"}),
      create_statement("EncryptedSharedPass", {"id INTEGER PRIMARY KEY", "uid TEXT NOT NULL",
                                               "credentials TEXT NOT NULL"}),
      create_statement("SharedPass", kPassColumns),
      create_statement("Directory",
                       {"id INTEGER PRIMARY KEY", "dataid TEXT NOT NULL", "mobileno TEXT NOT NULL",
                        "name TEXT NOT NULL", "email TEXT NOT NULL"}),
      create_statement("Ble", {"id INTEGER PRIMARY KEY", "mobileno TEXT NOT NULL UNIQUE",
                               "isble BOOLEAN NOT NULL", "bleid TEXT NOT NULL"}),
      create_statement(
          "AppSettings",
          {"id INTEGER PRIMARY KEY AUTOINCREMENT", "systemstart BOOLEAN NOT NULL DEFAULT FALSE",
           "autodeviceconnect BOOLEAN NOT NULL DEFAULT FALSE",
           "maxauthtime INTEGER NOT NULL DEFAULT 2 CHECK(maxauthtime >= 2 AND maxauthtime <= 10)",
           "main_window_hidden BOOLEAN NOT NULL DEFAULT FALSE",
           "utility_window_hidden BOOLEAN NOT NULL DEFAULT FALSE"}),
      create_statement("AuthSettings", {"id INTEGER PRIMARY KEY CHECK (id = 1)",
                                        "mkey_auth_timestamp TEXT", "ble_auth_timestamp TEXT"}),
      "INSERT OR IGNORE INTO AuthSettings (id) VALUES (1)",
  };
}

}  // namespace

const std::array<std::string, 13>& schema_statements() {
  static const std::array<std::string, 13> statements = build_statements();
  return statements;
}

AppResult<Unit> create_tables(sqlite3* db) {
  for (const auto& sql : schema_statements()) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return err(std::move(stmt).error());
    // Nothing is bound here, and SQLite would read an unbound parameter as NULL without reporting
    // it.
    if (stmt->parameter_count() != 0) return err(AppError::database("statement takes parameters"));
    auto ran = stmt->run();
    if (!ran) return err(std::move(ran).error());
  }
  return Unit{};
}

}  // namespace vx::db
