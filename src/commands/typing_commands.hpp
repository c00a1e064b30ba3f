#pragma once
// The page command that arms a text for Ctrl+click typing.
#include "commands/command_answer.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

// (texttowrite) -> null, in every case.
Task<CommandAnswer> simulatetyping(SimulateTypingRequest r);

}  // namespace vx::commands
