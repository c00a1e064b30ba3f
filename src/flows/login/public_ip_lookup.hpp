#pragma once
// The computer's public address as the IP-echo service reports it.
#include <string>
#include <string_view>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::login {

// GET of the IP-echo URL; the body, trimmed. NetworkError when no answer
// arrives or the body breaks off; InternalError "Public IP request failed
// with status 503 Service Unavailable" for a status outside 200-299.
Task<Result<std::string, ApiError>> lookup_public_ip(std::string url);

// Removes white space in the Unicode sense from both ends of a UTF-8 text.
std::string trim_unicode_space(std::string_view text);

}  // namespace vx::login
