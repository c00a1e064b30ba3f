#pragma once
// The file texts of the database code's log records.
#include "logger/log_record.hpp"

namespace vx::db {

inline constexpr const char* kDbLibFile = "src/database/lib";
inline constexpr const char* kDbCrudFile = "src/database/db_crud";

}  // namespace vx::db
