#pragma once
// The one log call of every component. Returns at once; the record is written
// by a task on the runtime (console, the run's CSV file).
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/structs/log_level.hpp"

namespace vx {

// level absent means Info; file absent means "unkown file"; line absent means 0.
void write_log_record(std::string message, std::optional<LogLevel> level = std::nullopt,
                      std::optional<nlohmann::json> object = std::nullopt,
                      std::optional<std::string> file = std::nullopt,
                      std::optional<std::uint32_t> line = std::nullopt);

}  // namespace vx
