#pragma once
// The file texts of the key link's log records: the link itself, its device
// commands (the pages' command layer) and the listener (the program's root),
// as the log readers know them.

namespace vx::bluetooth {

inline constexpr const char* kLinkLogFile = "src/bluetooth/bluetooth_background_process";
inline constexpr const char* kDeviceCommandsLogFile = "src/front_commands";
inline constexpr const char* kListenerLogFile = "src/lib";

}  // namespace vx::bluetooth
