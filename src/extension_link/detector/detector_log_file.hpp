#pragma once
// The file text of the extension detector's log records.
#include "logger/log_record.hpp"

namespace vx::extension_detector {

inline constexpr const char* kDetectorLogFile = "src/utils/browser_extension_detector";

}  // namespace vx::extension_detector
