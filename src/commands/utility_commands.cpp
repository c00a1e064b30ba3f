/*
 * Answers the commands of the utility pages by pairing the request with an autofill::UtilityEnv
 * and passing both to the matching autofill function. app_utility_env builds that environment from
 * the call's own app and state where it has them and from the process-wide ones otherwise. The
 * environment is a local of the command coroutine, so it stays alive while the autofill task is
 * awaited. Results that carry an error pass through from_text_result or from_json_result, which
 * turn the error into a rejected answer. Commands that need no services skip the environment and
 * call the autofill function directly.
 */
#include "commands/utility_commands.hpp"

#include "base/errors/co_try.hpp"
#include "flows/login/auth_done_state.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "session/app_handle.hpp"
#include "session/page_events.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "base/settings/env_settings.hpp"
#include "autofill/credential_view.hpp"
#include "autofill/extension_requests.hpp"
#include "autofill/form_window.hpp"
#include "autofill/side_commands.hpp"
#include "autofill/url_detect.hpp"
#include "autofill/utility_state_access.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "base/settings/env_settings.hpp"
#include "flows/login/auth_done_state.hpp"
#include "session/app_handle.hpp"
#include "session/page_events.hpp"
#include "storage/db_crud/db_crud.hpp"

namespace vx::commands {
namespace {

// The error text is wrapped in a JSON string, so a rejection carries a JSON value whichever of the
// two converters made it.
CommandAnswer from_text_result(Result<nlohmann::json, std::string> r) {
  if (r) return std::move(r).value();
  return reject_with(nlohmann::json(std::move(r).error()));
}

// The error is already JSON here and is passed on as it is; wrapping it again would change the
// shape the page receives.
CommandAnswer from_json_result(Result<nlohmann::json, nlohmann::json> r) {
  if (r) return std::move(r).value();
  return reject_with(std::move(r).error());
}

}  // namespace

// A null call selects the process-wide app and state. The call pointer is read only while the
// environment is being built: the lambdas capture own_app by value and never the pointer, so they
// can be run after the call object is gone.
autofill::UtilityEnv app_utility_env(const CommandCall* call) {
  autofill::UtilityEnv env;
  shell::AppPtr own_app = call != nullptr ? call->app : nullptr;
  // The fallback to get_app_handle runs each time the lambda is called, not when the environment
  // is built, so an app handle that is registered later is still found.
  env.app_handle = [own_app]() -> AppResult<std::optional<shell::AppPtr>> {
    if (own_app) return std::optional<shell::AppPtr>{own_app};
    return get_app_handle();
  };
  env.send_to_frontend = [](const std::string& event, const std::string& payload) {
    send_to_frontend(event, payload);
  };
  // This reads as (call != nullptr && call->state) ? call->state : app_shared_state(), so a null
  // call is never dereferenced.
  env.state = call != nullptr && call->state ? call->state : app_shared_state();
  env.search_pass_by_url = [](std::string url) {
    return db_crud::search_pass_by_url(std::move(url));
  };
  env.auth_done = [] { return login::auth_done_snapshot(); };
  // Without a call, extension_server keeps the value UtilityEnv gives it by default, as happens
  // for handle_detected_url.
  if (call != nullptr) env.extension_server = services_of(call->services).extension_server;
  env.wait = autofill::runtime_wait();
  env.chat_key = [] { return settings::chat_key(); };
  env.chat_url = [] { return settings::chat_url(); };
  // The runtime is looked up at the time of the request. If there is none, the task is not spawned
  // and the caller gets no sign of it.
  env.spawn = [](Task<void> task) {
    if (auto rt = try_get_runtime_handle()) rt->spawn(std::move(task), "credential view request");
  };
  return env;
}

// The strings are taken by value so that the coroutine frame owns them across suspension;
// reference parameters could dangle once the caller moves on. There is no page call here, hence
// the environment without one.
Task<void> handle_detected_url(std::string weburl, std::string tabid, std::string clientid) {
  auto env = app_utility_env();
  co_await autofill::handle_url_detect(env, std::move(weburl), std::move(tabid),
                                       std::move(clientid));
}

Task<CommandAnswer> openutilitybuttonformwindow(CommandCall call, OpenFormWindowRequest r) {
  // Taking the address is sound because call is a by-value parameter and lives in this coroutine's
  // frame.
  auto env = app_utility_env(&call);
  co_return from_json_result(co_await autofill::openutilitybuttonformwindow(env, r.windowtoopen));
}

Task<CommandAnswer> getutilitybuttonwindowtoopen() {
  co_return autofill::getutilitybuttonwindowtoopen();
}

Task<CommandAnswer> closeutilitybuttonwindow(CommandCall call) {
  auto env = app_utility_env(&call);
  co_return co_await autofill::closeutilitybuttonwindow(env);
}

Task<CommandAnswer> set_utility_state(CommandCall call, SetUtilityStateRequest r) {
  auto env = app_utility_env(&call);
  co_return from_text_result(autofill::set_utility_state(env, std::move(r.new_state)));
}

Task<CommandAnswer> get_utility_state(CommandCall call) {
  auto env = app_utility_env(&call);
  // The mapper gives the error text the same JSON string form as from_text_result. The text is not
  // parsed on success, since nlohmann::json objects sort their keys by name.
  VX_CO_TRY_MAP(std::string text, autofill::get_utility_state(env),
                [](std::string e) { return nlohmann::json(std::move(e)); });
  // The record's own text, so the page gets its keys in field order.
  co_return Answer(RecordText{std::move(text)});
}

Task<CommandAnswer> initiateautofill(CommandCall call, InitiateAutofillRequest r) {
  auto env = app_utility_env(&call);
  co_return co_await autofill::initiateautofill(env, std::move(r.datfromfront),
                                                std::move(r.clientid));
}

Task<CommandAnswer> trigger_chrome_autofill(CommandCall call, TriggerChromeAutofillRequest r) {
  auto env = app_utility_env(&call);
  co_return from_text_result(co_await autofill::trigger_chrome_autofill(
      env, std::move(r.instance_id), std::move(r.cred_data), std::move(r.passtype)));
}

Task<CommandAnswer> request_url_fetch_manual(CommandCall call) {
  auto env = app_utility_env(&call);
  co_return co_await autofill::request_url_fetch_manual(env);
}

Task<CommandAnswer> requestcurrenttaburl(CommandCall call) {
  auto env = app_utility_env(&call);
  co_return from_text_result(co_await autofill::requestcurrenttaburl(env));
}

Task<CommandAnswer> sendpersonalinfotoutility(CommandCall call, PersonalInfoRequest r) {
  auto env = app_utility_env(&call);
  // The autofill function is not awaited: it finishes its work before it returns, and its result
  // converts straight to the answer.
  co_return autofill::sendpersonalinfotoutility(env, r.personalinfojson);
}

Task<CommandAnswer> get_utility_update_info() {
  // The update host is read from the settings on each call, and it is the sole input, so no
  // environment is built.
  co_return from_text_result(co_await autofill::get_utility_update_info(settings::update_host()));
}

Task<CommandAnswer> get_utility_connected() { co_return autofill::get_utility_connected(); }

Task<CommandAnswer> launch_utility_assist() { co_return autofill::launch_utility_assist(); }

Task<CommandAnswer> check_utility_installed() { co_return autofill::check_utility_installed(); }

Task<CommandAnswer> launch_credential_webview(CommandCall call, LaunchWebviewRequest r) {
  auto env = app_utility_env(&call);
  co_return co_await autofill::launch_credential_webview(env, std::move(r.passes_json),
                                                         std::move(r.url));
}

Task<CommandAnswer> trigger_autofill_on_webview(CommandCall call, TriggerAutofillRequest r) {
  auto env = app_utility_env(&call);
  co_return co_await autofill::trigger_autofill_on_webview(env, std::move(r.credential_data),
                                                           std::move(r.passtype));
}

}  // namespace vx::commands
