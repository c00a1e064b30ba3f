#pragma once
// The file text of the channel's log records.
#include "logger/log_record.hpp"

namespace vx {

inline constexpr const char* kChannelLogFile = "src/api_db_processing/common";

}  // namespace vx
