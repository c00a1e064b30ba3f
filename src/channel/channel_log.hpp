#pragma once
// The log records of the channel's operations. They go to write_log_record;
// a test may also watch them to check each failure's exact record.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "utils/structs/log_level.hpp"

namespace vx {

inline constexpr const char* kChannelLogFile = "src/api_db_processing/common";

struct ChannelLogRecord {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  std::string file;
  std::uint32_t line = 0;
};

void channel_log(std::string message, std::optional<LogLevel> level,
                 std::optional<nlohmann::json> object, std::uint32_t line);

// Tests only; an empty function removes the observer.
using ChannelLogObserver = std::function<void(const ChannelLogRecord&)>;
void set_channel_log_observer_for_tests(ChannelLogObserver observer);

}  // namespace vx
