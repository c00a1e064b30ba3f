#pragma once
// The login, credential, sharing and directory commands: their arguments are
// read here and their work is done by the back-end flows.
#include "front_commands/command_call.hpp"
#include "utils/runtime/runtime.hpp"

namespace vx::commands {

// Connects the login flows to the pages, the windows and the logout. Once,
// before the first command runs.
void bind_login_hooks();

Task<CommandAnswer> phonenextclick(CommandCall call);
Task<CommandAnswer> initphoneauth(CommandCall call);
Task<CommandAnswer> checkphoneauth(CommandCall call);
Task<CommandAnswer> otpverify(CommandCall call);
Task<CommandAnswer> userauth(CommandCall call);
Task<CommandAnswer> updateauthdone(CommandCall call);
Task<CommandAnswer> getauthdone(CommandCall call);
Task<CommandAnswer> checkauthappdata(CommandCall call);
Task<CommandAnswer> resetauthprocess(CommandCall call);
Task<CommandAnswer> getcredentials(CommandCall call);
Task<CommandAnswer> addcredentials(CommandCall call);
Task<CommandAnswer> editcredentials(CommandCall call);
Task<CommandAnswer> deletecredentials(CommandCall call);
Task<CommandAnswer> addsharetempcredentials(CommandCall call);
Task<CommandAnswer> addsharesavecredentials(CommandCall call);
Task<CommandAnswer> getsharedetailscredentials(CommandCall call);
Task<CommandAnswer> getsharedetailscredentialsuser(CommandCall call);
Task<CommandAnswer> deletesharecredentials(CommandCall call);
Task<CommandAnswer> getdirectory(CommandCall call);
Task<CommandAnswer> savedirectory(CommandCall call);
Task<CommandAnswer> readdirectory(CommandCall call);

// The utility button's shared state.
Task<CommandAnswer> get_utility_state(CommandCall call);
Task<CommandAnswer> set_utility_state(CommandCall call);

}  // namespace vx::commands
