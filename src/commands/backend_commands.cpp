/*
 * Connects the page commands to the login, credential and directory flows. A command body moves
 * the values out of its request, awaits the flow of the same name and passes the result to
 * answer_record, which gives the record's text or a rejection carrying the ApiError;
 * resetauthprocess alone returns the flow's result directly. Apart from these bodies,
 * bind_login_hooks gives the login flow and the logout the functions they call in other layers.
 */
#include "commands/backend_commands.hpp"

#include "flows/credentials/credentials_commands.hpp"
#include "flows/directory/directory_commands.hpp"
#include "flows/login/login_commands.hpp"
#include "extension_link/detector/detector.hpp"
#include "commands/device_link_commands.hpp"
#include "session/session_state.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "session/page_events.hpp"
#include "session/shared_state.hpp"
#include "typing/process_typing.hpp"
#include "records/json_forms/forms.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/utility_state.hpp"

namespace vx::commands {
namespace {


}  // namespace

// Fills a local set of hooks first and hands it over in one move, so the login flow is not given a
// half-filled set by this function.
void bind_login_hooks() {
  login::LoginHooks hooks;
  // The lambda captures nothing, so the hook can be kept after this function returns.
  hooks.send_to_frontend = [](const std::string& event, const std::string& payload) {
    send_to_frontend(event, payload);
  };
  hooks.set_report_tag_mobileno = set_report_tag_mobileno;
  hooks.run_browser_extension_detection = [] {
    return extension_detector::run_browser_extension_detection();
  };
  hooks.reset_command_purpose = reset_device_command;
  login::set_login_hooks(std::move(hooks));
  login::install_auth_done_logout_hook();
  // An armed text is the user's: it goes as the login ends.
  auto logout = session::logout_hooks();
  logout.disarm_typing_text = typing::disarm_process_typing;
  session::set_logout_hooks(std::move(logout));
}

// The request is taken by value and so lives in the coroutine's frame while the flow is awaited;
// moving its strings out is fine because nothing reads the request afterwards.
Task<CommandAnswer> phonenextclick(MobileNoRequest r) {
  co_return answer_record(co_await login::phonenextclick(std::move(r.mobileno)));
}

Task<CommandAnswer> initphoneauth(MobileNoRequest r) {
  co_return answer_record(co_await login::initphoneauth(std::move(r.mobileno)));
}

Task<CommandAnswer> checkphoneauth(PhoneAuthCheckRequest r) {
  // Both arguments are strings, so the compiler would accept them swapped; the phone number goes
  // first.
  co_return answer_record(
      co_await login::checkphoneauth(std::move(r.mobileno), std::move(r.requestid)));
}

Task<CommandAnswer> otpverify(OtpVerifyRequest r) {
  co_return answer_record(co_await login::otpverify(std::move(r.mobileno), std::move(r.otp)));
}

Task<CommandAnswer> userauth(UserAuthRequest r) {
  co_return answer_record(co_await login::userauth(std::move(r.mobileno), std::move(r.pass)));
}

Task<CommandAnswer> updateauthdone(UpdateAuthDoneRequest r) {
  co_return answer_record(co_await login::updateauthdone(std::move(r.authdone)));
}

// Takes no request, so there is no argument error to report; a rejection can come only from the
// flow's ApiError.
Task<CommandAnswer> getauthdone() { co_return answer_record(co_await login::getauthdone()); }

Task<CommandAnswer> checkauthappdata() {
  co_return answer_record(co_await login::checkauthappdata());
}

// There is no answer_record here: the flow's result must itself convert to a CommandAnswer, so the
// answer's form is settled inside the flow.
Task<CommandAnswer> resetauthprocess() { co_return co_await login::resetauthprocess(); }

Task<CommandAnswer> getcredentials(MobileNoRequest r) {
  co_return answer_record(co_await credentials_processing::getcredentials(std::move(r.mobileno)));
}

Task<CommandAnswer> addcredentials(AddCredentialRequest r) {
  co_return answer_record(co_await credentials_processing::addcredentials(std::move(r.mobileno),
                                                                          std::move(r.credential)));
}

Task<CommandAnswer> editcredentials(EditCredentialRequest r) {
  // The uid picks out the entry and the credential is its new content; both are strings, so only
  // their order tells them apart.
  co_return answer_record(co_await credentials_processing::editcredentials(
      std::move(r.mobileno), std::move(r.uid), std::move(r.credential)));
}

Task<CommandAnswer> deletecredentials(UidRequest r) {
  co_return answer_record(
      co_await credentials_processing::deletecredentials(std::move(r.mobileno), std::move(r.uid)));
}

Task<CommandAnswer> addsharetempcredentials(TempShareRequest r) {
  // Six of the seven arguments are strings, so a change to their order here or in the flow
  // compiles without complaint. Keep the share type between the two dates.
  co_return answer_record(co_await credentials_processing::addsharetempcredentials(
      std::move(r.mobileno), std::move(r.credentialuid), std::move(r.sharedusermobile),
      std::move(r.shareddate), std::move(r.sharetype), std::move(r.expiredate),
      std::move(r.credentials)));
}

Task<CommandAnswer> addsharesavecredentials(SaveShareRequest r) {
  co_return answer_record(co_await credentials_processing::addsharesavecredentials(
      std::move(r.mobileno), std::move(r.credtempuid), std::move(r.credentials)));
}

Task<CommandAnswer> getsharedetailscredentials(ShareDetailsRequest r) {
  co_return answer_record(co_await credentials_processing::getsharedetailscredentials(
      std::move(r.mobileno), std::move(r.credentialuid)));
}

Task<CommandAnswer> getsharedetailscredentialsuser(MobileNoRequest r) {
  co_return answer_record(
      co_await credentials_processing::getsharedetailscredentialsuser(std::move(r.mobileno)));
}

Task<CommandAnswer> deletesharecredentials(UidRequest r) {
  co_return answer_record(co_await credentials_processing::deletesharecredentials(
      std::move(r.mobileno), std::move(r.uid)));
}

Task<CommandAnswer> getdirectory() {
  co_return answer_record(co_await directory_processing::getdirectory());
}

// The directory text comes before the phone number, the reverse of the credential commands, both
// in the request and in the flow's parameters.
Task<CommandAnswer> savedirectory(SaveDirectoryRequest r) {
  co_return answer_record(co_await directory_processing::savedirectory(std::move(r.directorystring),
                                                                       std::move(r.mobileno)));
}

Task<CommandAnswer> readdirectory() {
  co_return answer_record(co_await directory_processing::readdirectory());
}

}  // namespace vx::commands
