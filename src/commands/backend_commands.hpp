#pragma once
// The login, credential, sharing and directory commands and the utility
// button's shared state; their work is done by the back-end flows. Each body
// gets its request already read and answers the flow's record in its field
// order, or its ApiError.
#include "commands/command_answer.hpp"
#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

// Connects the login flows to the pages, the windows and the logout. Once,
// before the first command runs.
void bind_login_hooks();

Task<CommandAnswer> phonenextclick(MobileNoRequest r);
Task<CommandAnswer> initphoneauth(MobileNoRequest r);
Task<CommandAnswer> checkphoneauth(PhoneAuthCheckRequest r);
Task<CommandAnswer> otpverify(OtpVerifyRequest r);
Task<CommandAnswer> userauth(UserAuthRequest r);
Task<CommandAnswer> updateauthdone(UpdateAuthDoneRequest r);
Task<CommandAnswer> getauthdone();
Task<CommandAnswer> checkauthappdata();
Task<CommandAnswer> resetauthprocess();
Task<CommandAnswer> getcredentials(MobileNoRequest r);
Task<CommandAnswer> addcredentials(AddCredentialRequest r);
Task<CommandAnswer> editcredentials(EditCredentialRequest r);
Task<CommandAnswer> deletecredentials(UidRequest r);
Task<CommandAnswer> addsharetempcredentials(TempShareRequest r);
Task<CommandAnswer> addsharesavecredentials(SaveShareRequest r);
Task<CommandAnswer> getsharedetailscredentials(ShareDetailsRequest r);
Task<CommandAnswer> getsharedetailscredentialsuser(MobileNoRequest r);
Task<CommandAnswer> deletesharecredentials(UidRequest r);
Task<CommandAnswer> getdirectory();
Task<CommandAnswer> savedirectory(SaveDirectoryRequest r);
Task<CommandAnswer> readdirectory();

}  // namespace vx::commands
