#pragma once
// The "generalevent" payloads of the login: each is the compact JSON text of
// {"data": ..., "type": ...}, keys in ascending order at every level.
#include <nlohmann/json.hpp>
#include <string>

namespace vx::login {

inline constexpr const char* kGeneralEvent = "generalevent";

std::string logindone_payload(const std::string& phone, const std::string& pass);
// The guard's announcement when no login token is held.
std::string token_logout_payload();
// authdone_value is the record as auth_done_struct_to_value writes it.
std::string authdone_payload(const nlohmann::json& authdone_value);

}  // namespace vx::login
