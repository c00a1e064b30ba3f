#pragma once
// The eleven device commands of the pages, read from the call and handed to
// the key link the program gives them, and the link's part in login and
// logout.
#include <memory>

#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"
#include "key_link/key_link.hpp"

namespace vx::commands {

struct DeviceLinkEnv {
  std::shared_ptr<bluetooth::KeyLink> link;
};
// Given by the program once it made the link: the device commands, the
// login's reset of the pending command and the logout's release of the key
// call it; the registration's page events and logout are bound with it.
void use_device_link(DeviceLinkEnv env);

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

// The login's resetauthprocess: the pending device command ends.
Task<void> reset_device_command();

}  // namespace vx::commands
