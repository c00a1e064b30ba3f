#pragma once
// The eleven device commands of the pages, read from the call and handed to
// the key link and the registration flow of the call's services.
#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

Task<CommandAnswer> connecttodevice(CommandCall call);
Task<CommandAnswer> disconnectthedevice(CommandCall call);
Task<CommandAnswer> isbleconnected(CommandCall call);
Task<CommandAnswer> getbledevice(CommandCall call, MobileNoRequest r);
Task<CommandAnswer> getuserfingerprint(CommandCall call, DeviceFingerprintsRequest r);
Task<CommandAnswer> adduserfingerprint(CommandCall call, AddFingerprintRequest r);
Task<CommandAnswer> deleteuserfingerprint(CommandCall call, DeleteFingerprintRequest r);
Task<CommandAnswer> startenrollprocess(CommandCall call, EnrollRequest r);
Task<CommandAnswer> passviewauthcommand(CommandCall call);
Task<CommandAnswer> deletefingerauthcommand(CommandCall call, DeleteFingerAuthRequest r);
Task<CommandAnswer> resetdeleteprocess(CommandCall call);

}  // namespace vx::commands
