#pragma once
// The file text of the extension link's log records; its few console lines
// go to the program's facade target.
#include "utils/logger/console_facade.hpp"
#include "utils/logger/log_record.hpp"

namespace vx::extension_link {

inline constexpr const char* kExtensionLinkLogFile = "src/utils/websocketserver";

}  // namespace vx::extension_link
