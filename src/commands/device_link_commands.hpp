#pragma once
// The eleven device commands of the pages, read from the call and handed to
// the key link's and the registration flow's typed bodies.
#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

Task<CommandAnswer> connecttodevice();
Task<CommandAnswer> disconnectthedevice();
Task<CommandAnswer> isbleconnected();
Task<CommandAnswer> getbledevice(CommandCall call, MobileNoRequest r);
Task<CommandAnswer> getuserfingerprint(CommandCall call, DeviceFingerprintsRequest r);
Task<CommandAnswer> adduserfingerprint(CommandCall call, AddFingerprintRequest r);
Task<CommandAnswer> deleteuserfingerprint(CommandCall call, DeleteFingerprintRequest r);
Task<CommandAnswer> startenrollprocess(EnrollRequest r);
Task<CommandAnswer> passviewauthcommand();
Task<CommandAnswer> deletefingerauthcommand(DeleteFingerAuthRequest r);
Task<CommandAnswer> resetdeleteprocess();

}  // namespace vx::commands
