#pragma once
// The statements the login flows run, all through the db_crud layer, each on
// the runtime's blocking pool.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "database/db_crud/db_crud.hpp"

namespace vx::login::storage {

Task<AppResult<std::int32_t>> create_app_data(AppDataData record);
Task<AppResult<Unit>> update_app_data_by_mobile_no(AppDataData record);
Task<AppResult<std::optional<AppData>>> query_app_data_by_mobile_no(std::string mobileno);
Task<AppResult<std::optional<AppData>>> read_app_data_first();
Task<AppResult<std::optional<AppSettings>>> read_app_settings();
Task<AppResult<AppSettings>> create_app_settings();

// After the settings tables were emptied: the default AppSettings row and
// AuthSettings row 1 again, as every reader of them expects. Blocking.
AppResult<Unit> restore_default_settings_rows(sqlite3* db);

}  // namespace vx::login::storage
