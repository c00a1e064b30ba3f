#pragma once
// What the login flows do to storage beyond single db_crud statements.
#include <sqlite3.h>

#include "storage/db_crud/db_crud.hpp"

namespace vx::login::storage {

// After the settings tables were emptied: the default AppSettings row and
// AuthSettings row 1 again, as every reader of them expects. Blocking.
AppResult<Unit> restore_default_settings_rows(sqlite3* db);

}  // namespace vx::login::storage
