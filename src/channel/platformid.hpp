#pragma once
// PLATFORMID: this installation's platform id, sent with every back-end
// request, or "unknown" until start-up has read or made it.
#include "channel/guarded_text.hpp"

namespace vx {

GuardedText& platformid_cell();
inline constexpr ProcessText<platformid_cell> PLATFORMID{};

// The client kind the back end expects in "platformtype".
inline constexpr const char* kPlatformType = "rustdesktop";

}  // namespace vx
