#pragma once
// The page commands of the utility windows, the extension requests and the
// credential view, over the utility side's bodies with the program's services.
#include "commands/command_call.hpp"
#include "commands/command_requests.hpp"
#include "base/runtime/runtime.hpp"
#include "autofill/utility_env.hpp"

namespace vx::commands {

// The program's services for the utility side; a call's own shell and state
// (tests of the dispatcher) take the place of the process-wide ones.
autofill::UtilityEnv app_utility_env(const CommandCall* call = nullptr);

// The extension link's hand-off of a detected address.
Task<void> handle_detected_url(std::string weburl, std::string tabid, std::string clientid);

Task<CommandAnswer> openutilitybuttonformwindow(CommandCall call, OpenFormWindowRequest r);
Task<CommandAnswer> getutilitybuttonwindowtoopen();
Task<CommandAnswer> closeutilitybuttonwindow(CommandCall call);
Task<CommandAnswer> set_utility_state(CommandCall call, SetUtilityStateRequest r);
Task<CommandAnswer> get_utility_state(CommandCall call);
Task<CommandAnswer> initiateautofill(CommandCall call, InitiateAutofillRequest r);
Task<CommandAnswer> trigger_chrome_autofill(CommandCall call, TriggerChromeAutofillRequest r);
Task<CommandAnswer> request_url_fetch_manual(CommandCall call);
Task<CommandAnswer> requestcurrenttaburl(CommandCall call);
Task<CommandAnswer> sendpersonalinfotoutility(CommandCall call, PersonalInfoRequest r);
Task<CommandAnswer> get_utility_update_info();
Task<CommandAnswer> get_utility_connected();
Task<CommandAnswer> launch_utility_assist();
Task<CommandAnswer> check_utility_installed();
Task<CommandAnswer> launch_credential_webview(CommandCall call, LaunchWebviewRequest r);
Task<CommandAnswer> trigger_autofill_on_webview(CommandCall call, TriggerAutofillRequest r);

}  // namespace vx::commands
