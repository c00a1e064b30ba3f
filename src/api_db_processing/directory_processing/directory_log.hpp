#pragma once
// The log records of the directory commands. They go to write_log_record; a
// test may also watch them to check a record's exact text and object.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "utils/structs/log_level.hpp"

namespace vx::directory_processing {

inline constexpr const char* kDirectoryLogFile = "src/api_db_processing/directory_processing";
// readdirectory is a command of the front-command set; its record says so.
inline constexpr const char* kFrontCommandsLogFile = "src/front_commands";

struct DirectoryLogRecord {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  std::string file;
};

void directory_log(std::string message, std::optional<LogLevel> level,
                   std::optional<nlohmann::json> object, const char* file, std::uint32_t line);

// Tests only; an empty function removes the observer.
void set_directory_log_observer_for_tests(std::function<void(const DirectoryLogRecord&)> observer);

}  // namespace vx::directory_processing
