/*
 * Builds the list of page commands once and looks entries up by name. Each row pairs a name with a
 * request type and a body function, and the templates turn that pair into plain function pointers,
 * so a caller can handle unlike commands in one way. command_table() owns the entries;
 * find_command() keeps a hash index whose values point into them, so the table must not change
 * once built. An entry has exactly one of its two runners set, and the caller has to test which.
 */
#include "commands/command_table.hpp"

#include <unordered_map>

#include "commands/backend_commands.hpp"
#include "commands/device_link_commands.hpp"
#include "commands/general/export_logs_command.hpp"
#include "commands/general/favicon_command.hpp"
#include "commands/general/network_operation_command.hpp"
#include "commands/general/settings_commands.hpp"
#include "commands/general_commands.hpp"
#include "commands/typing_commands.hpp"
#include "commands/utility_commands.hpp"
#include "base/errors/app_error.hpp"

namespace vx::commands {
namespace {

// Makes an entry answered on the calling thread. The values follow the field order of
// CommandEntry, with the null leaving the task runner unset, so reordering those fields would
// break this helper and the next one.
template <class R, auto Body>
CommandEntry now(const char* name) {
  return {name, &run_now<R, Body>, nullptr, &request_shape<R>};
}
// The counterpart for bodies that return a Task; here the null stands in the place of the now
// runner. run_task takes the call by value, so the coroutine keeps its own copy while it is
// suspended.
template <class R, auto Body>
CommandEntry task(const char* name) {
  return {name, nullptr, &run_task<R, Body>, &request_shape<R>};
}

// Body is deduced from the bare function name, so that name must stand for a single function here.
// senddesktopnotificationfrontrequest and handledatabaseoperations each have a second overload in
// a header under commands/general; including that header here would make the name ambiguous. R
// must match what the body takes, because the runners choose the call form by testing whether Body
// accepts an R.
std::vector<CommandEntry> make_table() {
  return {
      now<LoggerFrontRequest, loggerfront>("loggerfront"),
      now<NoArgs, getsystemmemory>("getsystemmemory"),
      now<ToggleAutostartRequest, toggleautostart>("toggleautostart"),
      now<NoArgs, getcredentialsrefresh>("getcredentialsrefresh"),
      task<NoArgs, getsettings>("getsettings"),
      task<UpdateSettingsRequest, updatesettings>("updatesettings"),
      task<NetworkOperationRequest, performnetworkoperation>("performnetworkoperation"),
      task<DatabaseOperationsRequest, handledatabaseoperations>("handledatabaseoperations"),
      task<FaviconRequest, fetchfavicon>("fetchfavicon"),
      task<NotificationRequest, senddesktopnotificationfrontrequest>(
          "senddesktopnotificationfrontrequest"),
      task<NoArgs, exportlogs>("exportlogs"),
      task<MobileNoRequest, phonenextclick>("phonenextclick"),
      task<MobileNoRequest, initphoneauth>("initphoneauth"),
      task<PhoneAuthCheckRequest, checkphoneauth>("checkphoneauth"),
      task<OtpVerifyRequest, otpverify>("otpverify"),
      task<UserAuthRequest, userauth>("userauth"),
      task<UpdateAuthDoneRequest, updateauthdone>("updateauthdone"),
      task<NoArgs, getauthdone>("getauthdone"),
      task<NoArgs, checkauthappdata>("checkauthappdata"),
      task<NoArgs, resetauthprocess>("resetauthprocess"),
      task<NoArgs, startinitprocess>("startinitprocess"),
      task<NoArgs, logout_frontend>("logout_frontend"),
      task<MobileNoRequest, getcredentials>("getcredentials"),
      task<AddCredentialRequest, addcredentials>("addcredentials"),
      task<EditCredentialRequest, editcredentials>("editcredentials"),
      task<UidRequest, deletecredentials>("deletecredentials"),
      task<TempShareRequest, addsharetempcredentials>("addsharetempcredentials"),
      task<SaveShareRequest, addsharesavecredentials>("addsharesavecredentials"),
      task<ShareDetailsRequest, getsharedetailscredentials>("getsharedetailscredentials"),
      task<MobileNoRequest, getsharedetailscredentialsuser>("getsharedetailscredentialsuser"),
      task<UidRequest, deletesharecredentials>("deletesharecredentials"),
      task<NoArgs, getdirectory>("getdirectory"),
      task<SaveDirectoryRequest, savedirectory>("savedirectory"),
      task<NoArgs, readdirectory>("readdirectory"),
      task<MobileNoRequest, getbledevice>("getbledevice"),
      task<NoArgs, isbleconnected>("isbleconnected"),
      task<NoArgs, connecttodevice>("connecttodevice"),
      task<NoArgs, disconnectthedevice>("disconnectthedevice"),
      task<DeviceFingerprintsRequest, getuserfingerprint>("getuserfingerprint"),
      task<AddFingerprintRequest, adduserfingerprint>("adduserfingerprint"),
      task<DeleteFingerprintRequest, deleteuserfingerprint>("deleteuserfingerprint"),
      task<EnrollRequest, startenrollprocess>("startenrollprocess"),
      task<NoArgs, passviewauthcommand>("passviewauthcommand"),
      task<DeleteFingerAuthRequest, deletefingerauthcommand>("deletefingerauthcommand"),
      task<NoArgs, resetdeleteprocess>("resetdeleteprocess"),
      task<SimulateTypingRequest, simulatetyping>("simulatetyping"),
      task<NoArgs, get_utility_state>("get_utility_state"),
      task<SetUtilityStateRequest, set_utility_state>("set_utility_state"),
      task<InitiateAutofillRequest, initiateautofill>("initiateautofill"),
      task<TriggerChromeAutofillRequest, trigger_chrome_autofill>("trigger_chrome_autofill"),
      task<NoArgs, requestcurrenttaburl>("requestcurrenttaburl"),
      task<NoArgs, request_url_fetch_manual>("request_url_fetch_manual"),
      task<PersonalInfoRequest, sendpersonalinfotoutility>("sendpersonalinfotoutility"),
      task<NoArgs, get_utility_update_info>("get_utility_update_info"),
      task<NoArgs, closeutilitybuttonwindow>("closeutilitybuttonwindow"),
      task<OpenFormWindowRequest, openutilitybuttonformwindow>("openutilitybuttonformwindow"),
      task<NoArgs, getutilitybuttonwindowtoopen>("getutilitybuttonwindowtoopen"),
      task<LaunchWebviewRequest, launch_credential_webview>("launch_credential_webview"),
      task<TriggerAutofillRequest, trigger_autofill_on_webview>("trigger_autofill_on_webview"),
      task<NoArgs, get_utility_connected>("get_utility_connected"),
      task<NoArgs, launch_utility_assist>("launch_utility_assist"),
      task<NoArgs, check_utility_installed>("check_utility_installed"),
  };
}

}  // namespace

// The table is built on the first call, once even if threads race to it, and later calls return
// the same vector.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = make_table();
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  // The initialiser calls command_table(), so the table is complete before the index is, and at
  // exit the index is destroyed before the entries it points to.
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandEntry*> m;
    // The keys view the names' string literals without copying them. emplace keeps the first of
    // two equal names, so a repeated row would never be found.
    for (const auto& entry : command_table()) m.emplace(entry.name, &entry);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace vx::commands
