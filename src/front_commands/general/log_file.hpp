#pragma once

namespace vx::general_commands {

// The source file text that the general commands' log records name.
inline constexpr const char* kFrontCommandsLogFile = "src/front_commands";

}  // namespace vx::general_commands
