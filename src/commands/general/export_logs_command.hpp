#pragma once
// exportlogs: the log export, named after the current user's mobile number.
#include <nlohmann/json.hpp>

#include "commands/command_answer.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

// {"path": P, "result": "ok"} or {"message": M, "result": "error"}; never fails.
Task<CommandAnswer> exportlogs();

}  // namespace vx::commands
