#pragma once
// The file text of the extension link's log records; its few console lines
// go to the program's facade target.
#include "logger/console_facade.hpp"
#include "logger/log_record.hpp"

namespace vx::extension_link {

inline constexpr const char* kExtensionLinkLogFile = "src/utils/websocketserver";

}  // namespace vx::extension_link
