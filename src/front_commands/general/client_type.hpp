#pragma once
// The client-type text that names this desktop client to the back end in the
// "platformtype" header; it must stay equal to the sealed transport's.
namespace vx::general_commands {

inline constexpr const char* kClientTypeText = "rustdesktop";

}  // namespace vx::general_commands
