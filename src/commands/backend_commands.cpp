#include "commands/backend_commands.hpp"

#include "flows/credentials/credentials_commands.hpp"
#include "flows/directory/directory_commands.hpp"
#include "flows/login/login_commands.hpp"
#include "records/json_forms/forms.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/utility_state.hpp"

namespace vx::commands {
namespace {

login::LoginEnv login_env(const CommandCall& call) { return services_of(call.services).login; }

}  // namespace

Task<CommandAnswer> phonenextclick(CommandCall call, MobileNoRequest r) {
  co_return answer_record(co_await login::phonenextclick(login_env(call), std::move(r.mobileno)));
}

Task<CommandAnswer> initphoneauth(CommandCall call, MobileNoRequest r) {
  co_return answer_record(co_await login::initphoneauth(login_env(call), std::move(r.mobileno)));
}

Task<CommandAnswer> checkphoneauth(CommandCall call, PhoneAuthCheckRequest r) {
  co_return answer_record(co_await login::checkphoneauth(login_env(call), std::move(r.mobileno),
                                                         std::move(r.requestid)));
}

Task<CommandAnswer> otpverify(OtpVerifyRequest r) {
  co_return answer_record(co_await login::otpverify(std::move(r.mobileno), std::move(r.otp)));
}

Task<CommandAnswer> userauth(CommandCall call, UserAuthRequest r) {
  co_return answer_record(
      co_await login::userauth(login_env(call), std::move(r.mobileno), std::move(r.pass)));
}

Task<CommandAnswer> updateauthdone(CommandCall call, UpdateAuthDoneRequest r) {
  co_return answer_record(co_await login::updateauthdone(login_env(call), std::move(r.authdone)));
}

Task<CommandAnswer> getauthdone() { co_return answer_record(co_await login::getauthdone()); }

Task<CommandAnswer> checkauthappdata(CommandCall call) {
  co_return answer_record(co_await login::checkauthappdata(login_env(call)));
}

Task<CommandAnswer> resetauthprocess(CommandCall call) {
  co_return co_await login::resetauthprocess(login_env(call));
}

Task<CommandAnswer> getcredentials(CommandCall call, MobileNoRequest r) {
  co_return answer_record(
      co_await credentials_processing::getcredentials(login_env(call), std::move(r.mobileno)));
}

Task<CommandAnswer> addcredentials(CommandCall call, AddCredentialRequest r) {
  co_return answer_record(co_await credentials_processing::addcredentials(
      login_env(call), std::move(r.mobileno), std::move(r.credential)));
}

Task<CommandAnswer> editcredentials(CommandCall call, EditCredentialRequest r) {
  co_return answer_record(co_await credentials_processing::editcredentials(
      login_env(call), std::move(r.mobileno), std::move(r.uid), std::move(r.credential)));
}

Task<CommandAnswer> deletecredentials(CommandCall call, UidRequest r) {
  co_return answer_record(co_await credentials_processing::deletecredentials(
      login_env(call), std::move(r.mobileno), std::move(r.uid)));
}

Task<CommandAnswer> addsharetempcredentials(CommandCall call, TempShareRequest r) {
  co_return answer_record(co_await credentials_processing::addsharetempcredentials(
      login_env(call), std::move(r.mobileno), std::move(r.credentialuid),
      std::move(r.sharedusermobile), std::move(r.shareddate), std::move(r.sharetype),
      std::move(r.expiredate), std::move(r.credentials)));
}

Task<CommandAnswer> addsharesavecredentials(CommandCall call, SaveShareRequest r) {
  co_return answer_record(co_await credentials_processing::addsharesavecredentials(
      login_env(call), std::move(r.mobileno), std::move(r.credtempuid), std::move(r.credentials)));
}

Task<CommandAnswer> getsharedetailscredentials(CommandCall call, ShareDetailsRequest r) {
  co_return answer_record(co_await credentials_processing::getsharedetailscredentials(
      login_env(call), std::move(r.mobileno), std::move(r.credentialuid)));
}

Task<CommandAnswer> getsharedetailscredentialsuser(CommandCall call, MobileNoRequest r) {
  co_return answer_record(co_await credentials_processing::getsharedetailscredentialsuser(
      login_env(call), std::move(r.mobileno)));
}

Task<CommandAnswer> deletesharecredentials(CommandCall call, UidRequest r) {
  co_return answer_record(co_await credentials_processing::deletesharecredentials(
      login_env(call), std::move(r.mobileno), std::move(r.uid)));
}

Task<CommandAnswer> getdirectory(CommandCall call) {
  co_return answer_record(co_await directory_processing::getdirectory(login_env(call)));
}

Task<CommandAnswer> savedirectory(CommandCall call, SaveDirectoryRequest r) {
  co_return answer_record(co_await directory_processing::savedirectory(
      login_env(call), std::move(r.directorystring), std::move(r.mobileno)));
}

Task<CommandAnswer> readdirectory() {
  co_return answer_record(co_await directory_processing::readdirectory());
}

}  // namespace vx::commands
