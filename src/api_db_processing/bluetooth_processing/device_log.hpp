#pragma once
// The one log call of the fingerprint key link and its back-end records. The
// record names the folder of the calling source file (for example
// "src/bluetooth/bluetooth_background_process") and the caller's line.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include "utils/logger/call_site.hpp"
#include <string>

#include "utils/structs/log_level.hpp"

namespace vx::device_link {

// A level left out is Info.
void link_log(std::string message, std::optional<LogLevel> level = std::nullopt,
              std::optional<nlohmann::json> object = std::nullopt,
              CallSite where = CallSite::current());

// {"error": text}, the object of a failure record.
nlohmann::json error_object(const std::string& text);

struct LinkLogRecord {
  std::string message;
  std::optional<LogLevel> level;
  std::optional<nlohmann::json> object;
  std::string file;
  std::uint32_t line = 0;
};
// Tests: sees every record as it is written (empty function: none).
void set_link_log_observer(std::function<void(const LinkLogRecord&)> observer);

}  // namespace vx::device_link
