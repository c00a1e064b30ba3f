#pragma once
// performnetworkoperation: a page's own JSON POST, kept to the back end's
// origin so that the login token it carries cannot be sent elsewhere.
#include <optional>
#include <string>

#include "front_commands/general/command_result.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::general_commands {

inline constexpr const char* kAddressNotAllowedText = "Network request failed: address not allowed";

struct NetworkOperationArgs {
  std::string url;
  std::string payload;
  std::string extension_id;          // sent as the "platformid" header
  std::optional<std::string> token;  // sent as Authorization when given
};

// Success: {"data": the reply body as JSON or null, "status": the code}.
// Failure: a JSON string with the error text.
Task<CommandResult> performnetworkoperation(NetworkOperationArgs args);

}  // namespace vx::general_commands
