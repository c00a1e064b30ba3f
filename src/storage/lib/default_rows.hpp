#pragma once
// The settings rows that must always exist: the default AppSettings row and
// AuthSettings row 1. Code that empties those tables puts them back with this,
// inside its own transaction.
#include <sqlite3.h>

#include "base/errors/app_error.hpp"

namespace vx::db {

// Inserts the default AppSettings row when the table is empty, and
// AuthSettings row 1 when it is missing.
AppResult<Unit> insert_default_settings_rows(sqlite3* db);

}  // namespace vx::db
