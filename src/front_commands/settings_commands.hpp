#pragma once
// The settings row's page commands, and the general commands whose bodies
// live in general/, adapted to the dispatcher.
#include "front_commands/command_call.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::commands {

Task<CommandAnswer> getsettings(CommandCall call);
Task<CommandAnswer> updatesettings(CommandCall call);
Task<CommandAnswer> exportlogs(CommandCall call);
Task<CommandAnswer> fetchfavicon(CommandCall call);
Task<CommandAnswer> performnetworkoperation(CommandCall call);
Task<CommandAnswer> handledatabaseoperations(CommandCall call);

}  // namespace vx::commands
