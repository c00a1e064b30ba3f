#pragma once
// What a general command hands back to the dispatcher: the answer value, or
// the value the page's call is rejected with (an ApiError object or, for the
// network and favicon commands, a bare JSON string).
#include <nlohmann/json.hpp>

#include "utils/errors/result.hpp"

namespace vx::general_commands {

using CommandResult = Result<nlohmann::json, nlohmann::json>;

}  // namespace vx::general_commands
