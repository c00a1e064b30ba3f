#pragma once
// The eleven device commands of the pages, read from the call and handed to
// the key link's typed bodies, and the link's hooks into the shell.
#include "front_commands/command_call.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::commands {

Task<CommandAnswer> connecttodevice(CommandCall call);
Task<CommandAnswer> disconnectthedevice(CommandCall call);
Task<CommandAnswer> isbleconnected(CommandCall call);
Task<CommandAnswer> getbledevice(CommandCall call);
Task<CommandAnswer> getuserfingerprint(CommandCall call);
Task<CommandAnswer> adduserfingerprint(CommandCall call);
Task<CommandAnswer> deleteuserfingerprint(CommandCall call);
Task<CommandAnswer> startenrollprocess(CommandCall call);
Task<CommandAnswer> passviewauthcommand(CommandCall call);
Task<CommandAnswer> deletefingerauthcommand(CommandCall call);
Task<CommandAnswer> resetdeleteprocess(CommandCall call);

// Page events, the desktop notification, logout without a token, and the
// logout's reset of the registered key.
void bind_device_link_hooks();

}  // namespace vx::commands
