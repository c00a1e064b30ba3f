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

Task<CommandAnswer> phonenextclick(CommandCall call, MobileNoRequest r);
Task<CommandAnswer> initphoneauth(CommandCall call, MobileNoRequest r);
Task<CommandAnswer> checkphoneauth(CommandCall call, PhoneAuthCheckRequest r);
Task<CommandAnswer> otpverify(OtpVerifyRequest r);
Task<CommandAnswer> userauth(CommandCall call, UserAuthRequest r);
Task<CommandAnswer> updateauthdone(CommandCall call, UpdateAuthDoneRequest r);
Task<CommandAnswer> getauthdone();
Task<CommandAnswer> checkauthappdata(CommandCall call);
Task<CommandAnswer> resetauthprocess(CommandCall call);
Task<CommandAnswer> getcredentials(CommandCall call, MobileNoRequest r);
Task<CommandAnswer> addcredentials(CommandCall call, AddCredentialRequest r);
Task<CommandAnswer> editcredentials(CommandCall call, EditCredentialRequest r);
Task<CommandAnswer> deletecredentials(CommandCall call, UidRequest r);
Task<CommandAnswer> addsharetempcredentials(CommandCall call, TempShareRequest r);
Task<CommandAnswer> addsharesavecredentials(CommandCall call, SaveShareRequest r);
Task<CommandAnswer> getsharedetailscredentials(CommandCall call, ShareDetailsRequest r);
Task<CommandAnswer> getsharedetailscredentialsuser(CommandCall call, MobileNoRequest r);
Task<CommandAnswer> deletesharecredentials(CommandCall call, UidRequest r);
Task<CommandAnswer> getdirectory(CommandCall call);
Task<CommandAnswer> savedirectory(CommandCall call, SaveDirectoryRequest r);
Task<CommandAnswer> readdirectory();

}  // namespace vx::commands
