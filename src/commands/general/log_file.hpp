#pragma once

namespace vx::commands {

// The source file text that the general commands' log records name.
inline constexpr const char* kFrontCommandsLogFile = "src/front_commands";

}  // namespace vx::commands
