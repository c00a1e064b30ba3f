#pragma once
// The log call of the database code, with the source file text each record
// names. Tests may watch the records this module writes.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "utils/structs/log_level.hpp"

namespace vx::db {

inline constexpr const char* kDbLibFile = "src/database/lib";
inline constexpr const char* kDbCrudFile = "src/database/db_crud";

void db_log(std::string message, std::optional<LogLevel> level,
            std::optional<nlohmann::json> object, const char* file, std::uint32_t line);

struct DbLogRecord {
  std::string message;
  std::optional<LogLevel> level;
  std::optional<nlohmann::json> object;
  std::string file;
};
// Tests only: sees every record db_log writes (called on the writer's thread).
void set_db_log_observer(std::function<void(const DbLogRecord&)> observer);

}  // namespace vx::db
