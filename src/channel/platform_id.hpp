#pragma once
// PLATFORMID: this installation's platform id, sent with every back-end
// request, or "unknown" until start-up has read or made it; and the making
// of a new one.
#include <string>

#include "channel/guarded_text.hpp"

namespace vx {

GuardedText& platformid_cell();
inline constexpr ProcessText<platformid_cell> PLATFORMID{};

// The client kind the back end expects in "platformtype".
inline constexpr const char* kPlatformType = "rustdesktop";

// A new platform id: 32 characters from A-Z, a-z and 0-9, each from the top
// six bits of a 32-bit secure random output, drawing again for 62 and 63 so
// that every character is equally likely.
std::string generate_platform_id();

}  // namespace vx
