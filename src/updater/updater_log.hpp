#pragma once
// The file text of the updater's log records.
#include "utils/logger/log_record.hpp"

namespace vx::updater {

inline constexpr const char* kUpdaterLogFile = "src/updater";

}  // namespace vx::updater
