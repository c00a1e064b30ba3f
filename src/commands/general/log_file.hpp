#pragma once

namespace vx::commands {

// The source file text that the general commands' log records name.
inline constexpr const char* kFrontCommandsLogFile = "src/commands";

}  // namespace vx::commands
