#pragma once
// performnetworkoperation: a page's own JSON POST, kept to the back end's
// origin so that the login token it carries cannot be sent elsewhere.
#include <optional>
#include <string>

#include "commands/command_answer.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

inline constexpr const char* kAddressNotAllowedText = "Network request failed: address not allowed";

// Success: {"data": the reply body as JSON or null, "status": the code}.
// Failure: a JSON string with the error text.
// The request's extensionId is sent as the "platformid" header, its token,
// when given, as Authorization.
Task<CommandAnswer> performnetworkoperation(NetworkOperationRequest args);

}  // namespace vx::commands
