#pragma once
// The file texts of the application layer's log records.
#include "logger/log_record.hpp"

namespace vx {

inline constexpr const char* kSrcLib = "src/program";
inline constexpr const char* kSrcFrontCommands = "src/commands";
inline constexpr const char* kSrcUtilsCommon = "src/session";

}  // namespace vx
