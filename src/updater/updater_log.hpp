#pragma once
// The updater's one log call: the record names this module's folder and the
// caller's line.
#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <string>

#include "utils/logger/log_level.hpp"

namespace vx::updater {

void updater_log(std::string message, LogLevel level = LogLevel::Info,
                 std::optional<nlohmann::json> object = std::nullopt,
                 std::source_location where = std::source_location::current());

}  // namespace vx::updater
