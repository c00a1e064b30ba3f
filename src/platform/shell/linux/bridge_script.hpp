// The script injected at document start into every page of a bridged window:
// it defines window.__vormilex__ (invoke, listen, emit, label) on top of the
// "vormilex" script message handler.
#pragma once

#include <string>

namespace vx::shell::linux_shell {

inline constexpr const char* kBridgeHandlerName = "vormilex";

// The script for the window `label`.
std::string bridge_script(const std::string& label);

}  // namespace vx::shell::linux_shell
