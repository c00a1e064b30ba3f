#pragma once
// The file text of the updater's log records.
#include "logger/log_record.hpp"

namespace vx::updater {

inline constexpr const char* kUpdaterLogFile = "src/updater";

}  // namespace vx::updater
