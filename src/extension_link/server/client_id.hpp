#pragma once
// Client ids: 6 characters of A-Z, a-z, 0-9, drawn per connection.
#include <cstdint>
#include <functional>
#include <string>

namespace vx::extension_link {

inline constexpr std::string_view kClientIdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Each character: 32-bit draws until one is below 0xF8000000 (62 << 26), then
// the alphabet's character at draw >> 26, so every character is equally likely.
std::string generate_client_id(const std::function<std::uint32_t()>& draw);
// The same with the thread's own random generator.
std::string generate_client_id();

}  // namespace vx::extension_link
