#pragma once
// The writer's last guard against secrets in log objects: members whose key
// names a secret (token, pass, PIN, OTP, keys, credential texts, armed text)
// are written as "[redacted]", at any depth.
#include <nlohmann/json.hpp>
#include <string_view>

namespace vx::logger {

inline constexpr const char* kRedactedText = "[redacted]";

bool is_secret_key(std::string_view key);
// Replaces the value of every secret member in place.
void redact_secrets(nlohmann::json& value);

}  // namespace vx::logger
