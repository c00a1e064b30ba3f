#pragma once
// exportlogs: the log export, named after the current user's mobile number.
#include <nlohmann/json.hpp>

#include "utils/runtime/runtime.hpp"

namespace vx::general_commands {

// {"path": P, "result": "ok"} or {"message": M, "result": "error"}; never fails.
Task<nlohmann::json> exportlogs();

}  // namespace vx::general_commands
