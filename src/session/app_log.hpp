#pragma once
// The file texts of the application layer's log records.
#include "logger/log_record.hpp"

namespace vx {

inline constexpr const char* kSrcLib = "src/lib";
inline constexpr const char* kSrcFrontCommands = "src/front_commands";
inline constexpr const char* kSrcUtilsCommon = "src/utils/common";

}  // namespace vx
