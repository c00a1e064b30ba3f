#pragma once
// Bodies of the page commands built in this layer.
#include "front_commands/command_call.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::commands {

// Answered at once.
CommandAnswer loggerfront(CommandCall& call);
CommandAnswer getsystemmemory(CommandCall& call);
CommandAnswer toggleautostart(CommandCall& call);

// Started as tasks.
Task<CommandAnswer> senddesktopnotificationfrontrequest(CommandCall call);
Task<CommandAnswer> startinitprocess(CommandCall call);
Task<CommandAnswer> logout_frontend(CommandCall call);
Task<CommandAnswer> not_available(CommandCall call);

}  // namespace vx::commands
