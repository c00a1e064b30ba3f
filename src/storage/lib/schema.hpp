#pragma once
// The main database's twelve tables and the one AuthSettings row.
#include <sqlite3.h>

#include <array>
#include <string>

#include "base/errors/app_error.hpp"

namespace vx::db {

// The twelve table names in the order of creation.
extern const std::array<const char*, 12> kTableNames;
// The thirteen statements of create_tables, exactly as sent.
const std::array<std::string, 13>& schema_statements();

// Creates the tables that do not exist and the AuthSettings row 1 when it is
// missing; stops at the first failing statement (earlier ones stay done).
AppResult<Unit> create_tables(sqlite3* db);

}  // namespace vx::db
