#pragma once
#include <string>

namespace vx {

// A new platform id: 32 characters from A-Z, a-z and 0-9, each from the top
// six bits of a 32-bit secure random output, drawing again for 62 and 63 so
// that every character is equally likely.
std::string generate_platform_id();

}  // namespace vx
