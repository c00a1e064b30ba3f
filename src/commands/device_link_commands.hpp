#pragma once
// The eleven device commands of the pages, read from the call and handed to
// the key link's typed bodies, and the link's hooks into the shell.
#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

Task<CommandAnswer> connecttodevice();
Task<CommandAnswer> disconnectthedevice();
Task<CommandAnswer> isbleconnected();
Task<CommandAnswer> getbledevice(MobileNoRequest r);
Task<CommandAnswer> getuserfingerprint(DeviceFingerprintsRequest r);
Task<CommandAnswer> adduserfingerprint(AddFingerprintRequest r);
Task<CommandAnswer> deleteuserfingerprint(DeleteFingerprintRequest r);
Task<CommandAnswer> startenrollprocess(EnrollRequest r);
Task<CommandAnswer> passviewauthcommand();
Task<CommandAnswer> deletefingerauthcommand(DeleteFingerAuthRequest r);
Task<CommandAnswer> resetdeleteprocess();

// Page events, the desktop notification, logout without a token, and the
// logout's reset of the registered key.
void bind_device_link_hooks();

}  // namespace vx::commands
