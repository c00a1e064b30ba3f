#pragma once
// The credential view: a private window that opens an outside site and fills
// its forms with a credential through the injected engine. The engine and the
// loading cover live in a script world of their own, so the site's scripts
// see neither the entry, its arguments, the saved fill state nor the chat
// key; the engine reaches the native side only through one message handler in
// that world (chat requests and its saved state).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/shell/shell.hpp"
#include "base/runtime/runtime.hpp"
#include "autofill/utility_env.hpp"

namespace vx::autofill {

inline constexpr const char* kCredentialViewLabel = "launchwebview";
inline constexpr const char* kCredentialViewTitle = "Vormilex";
inline constexpr const char* kCredentialViewUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";
inline constexpr const char* kEngineWorld = "vormilex-autofill";
inline constexpr const char* kEngineHandler = "vormilexAutofill";
// The largest chat request the handler forwards.
inline constexpr std::size_t kMaxChatRequestBytes = 256 * 1024;

// The window of the credential view for an address.
shell::WindowConfig credential_view_config(const UtilityEnv& env, const std::string& url);

// The entry call: each argument a JSON literal (a credential text that is not
// a JSON object becomes {}), U+2028 and U+2029 escaped, so no value can end
// the call or add statements. The third argument is "native" when a chat key
// is configured, else "" (the key itself never enters the page).
std::string autofill_call_script(const std::string& credential_data, const std::string& passtype,
                                 bool assisted, const std::string& expected_host);

// Page commands: both answer null once their work has ended.
Task<nlohmann::json> launch_credential_webview(const UtilityEnv& env, std::string passesJson,
                                               std::string url);
Task<nlohmann::json> trigger_autofill_on_webview(const UtilityEnv& env, std::string credentialData,
                                                 std::string passtype);

Task<void> fire_and_open_webview(const UtilityEnv& env, std::string passes_json, std::string url);
// Evaluates the entry call in the credential view, only while it shows the
// expected host.
Task<void> trigger_autofill_script(const UtilityEnv& env, std::string credential_data,
                                   std::string passtype);

// The credential view's window-event handler: its destruction tells the
// pages ("launchwebview-closed") and wipes the view's native state.
void on_launch_webview_closed(const UtilityEnv& env, const shell::WindowEvent& event);

// The engine world's messages (JSON texts), answered with a JSON text:
//   {"kind":"chat","request":{model, messages, temperature, max_tokens}}
//       -> {"status":n,"statusText":"...","body":"..."} or {"error":"..."}
//   {"kind":"state_load"}                 -> {"state": <saved value or null>,
//                                             "host": the expected host}
//   {"kind":"state_save","state":<value>} -> {"ok":true}
//   {"kind":"state_clear"}                -> {"ok":true}
// The saved state is kept per origin of the view's current document, for 5
// minutes from its "ts", and only for documents of the expected host.
void handle_engine_message(const UtilityEnv& env, std::string message,
                           std::function<void(std::string)> answer);

// The view's expected host, its saved states and its request slot go (the
// view closed, or logout).
void wipe_credential_view_state();

// The expected address of the open view (its host is what counts), if any.
std::optional<std::string> credential_view_expected_url();

}  // namespace vx::autofill
