#pragma once
// The file texts of the directory commands' log records.
#include "logger/log_record.hpp"

namespace vx::directory_processing {

inline constexpr const char* kDirectoryLogFile = "src/api_db_processing/directory_processing";
// readdirectory is a command of the front-command set; its record says so.
inline constexpr const char* kFrontCommandsLogFile = "src/front_commands";

}  // namespace vx::directory_processing
