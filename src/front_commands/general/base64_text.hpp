#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
#include <string>
#include <string_view>

namespace vx::commands {

std::string base64_encode(std::string_view bytes);

}  // namespace vx::commands
