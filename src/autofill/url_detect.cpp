/*
 * Carries a reported page address through to the pages: handle_url_detect looks up the matching
 * rows, stops on an error or an empty result, has the form window opened and then emits the event.
 * The window work runs under the form_window_builds lock, which openutilitybuttonformwindow takes
 * too, so the two cannot interleave. Window failures are logged or passed over and not returned,
 * so the event follows even when no window was built.
 */
#include "autofill/url_detect.hpp"

#include "logger/log_record.hpp"
#include "records/structs/db_rows_json.hpp"
#include "autofill/db_event.hpp"
#include "autofill/form_window.hpp"
#include "autofill/autofill_log.hpp"
#include "autofill/task_lock.hpp"
#include "autofill/window_to_open.hpp"

namespace vx::autofill {
namespace {

void reset_window_to_open() { store_window_to_open(std::nullopt); }

// The handle when there is one; an error or none gives null.
shell::AppPtr app_or_null(const UtilityEnv& env) {
  auto handle = env.app_handle();
  // There are two layers to unwrap: the result may be an error, and a good result may still hold
  // an empty optional.
  if (!handle || !handle->has_value()) return nullptr;
  return **handle;
}

void show_utility_button(const UtilityEnv& env) {
  auto handle = env.app_handle();
  if (!handle) {
    log_record("open_utility_window_windows get_app_handle Error", LogLevel::Error,
               error_object(handle.error().display()), kLogFile);
    return;
  }
  // Having no handle yet is not an error, so this ends without a log record, as does a missing
  // button below.
  if (!handle->has_value()) return;
  auto button = (**handle)->get_window(kButtonWindowLabel);
  if (!button) return;
  auto visible = button->is_visible();
  if (!visible) {
    log_record("open_utility_window_windows window.is_visible Error", LogLevel::Error,
               error_object(visible.error().message), kLogFile);
    return;
  }
  // Only a hidden button is shown, and a failed show is ignored so that the form window is still
  // built.
  if (!*visible) (void)button->show();
}

void store_detection(const UtilityEnv& env, nlohmann::json details) {
  // The state pointer may be null, so it is checked before its mutex is touched; without an
  // application handle nothing is recorded either.
  if (!app_or_null(env) || !env.state) return;
  auto guard = env.state->mutex.lock_checked();
  if (!guard) {
    log_record("open_utility_window_windows utility state lock error", LogLevel::Error,
               error_object(guard.error()), kLogFile);
    return;
  }
  // Both fields change under the one guard, so a reader that takes the mutex sees the details and
  // the flag together.
  env.state->state.urldetecteddetails = std::move(details);
  env.state->state.urlDetected = true;
}

}  // namespace

// The same object is stored as the detection and sent as the event's data, so a change of its
// shape reaches both.
nlohmann::json url_detect_details(const std::string& weburl, const nlohmann::json& passes,
                                  const std::string& tabid, const std::string& clientid) {
  return nlohmann::json{
      {"weburl", weburl}, {"passes", passes}, {"tabid", tabid}, {"clientid", clientid}};
}

Task<void> open_utility_window_windows(const UtilityEnv& env, std::string weburl,
                                       nlohmann::json passes, std::string tabid,
                                       std::string clientid) {
  // Runs that build the form window take turns; see the close-then-build below.
  auto turn = co_await form_window_builds().acquire();

  show_utility_button(env);

  // The ordinary close comes first and has the wait below to take effect. The window is looked up
  // again afterwards, since it may be gone by then.
  if (auto app = app_or_null(env)) {
    if (auto form = app->get_window(kFormWindowLabel)) (void)form->close();
  }
  co_await env.wait(std::chrono::seconds(1));
  // A close that was refused or is still pending would make the build fail
  // on the taken label: the old window goes for good now.
  if (auto app = app_or_null(env)) {
    if (auto form = app->get_window(kFormWindowLabel)) (void)form->destroy();
  }

  // Set before the build so that the new page can already read it; a failed build takes it back.
  store_window_to_open(UtilityButtonMenuItemAction::ListCredentials);

  // Recorded ahead of the build and kept whatever its outcome: the error exits below reset the
  // screen but not the detection.
  store_detection(env, url_detect_details(weburl, passes, tabid, clientid));

  auto handle = env.app_handle();
  if (!handle) {
    log_record("open_utility_window_windows get_app_handle for form window Error", LogLevel::Error,
               error_object(handle.error().display()), kLogFile);
    reset_window_to_open();
    co_return;
  }
  if (!handle->has_value()) co_return;
  const shell::AppPtr app = **handle;
  const auto& table = app->window_configs();
  if (table.size() <= kFormWindowConfigIndex) {
    log_record("open_utility_window_windows window config not found Error", LogLevel::Error,
               kLogFile);
    reset_window_to_open();
    co_return;
  }
  // create_window consumes its config, so the entry is copied and the table stays intact for the
  // next build.
  shell::WindowConfig config = table[kFormWindowConfigIndex];
  auto built = app->create_window(std::move(config));
  if (!built) {
    log_record("open_utility_window_windows form window build Error", LogLevel::Error,
               error_object(built.error().message), kLogFile);
    reset_window_to_open();
    co_return;
  }
  // Above the button, on its monitor: the page centres itself on the monitor
  // that holds the window once it has loaded.
  if (auto button = app->get_window(kButtonWindowLabel)) {
    if (auto at = button->outer_position()) {
      (void)(*built)->set_position({at->x, at->y - kFormWindowAboveButton});
    }
  }
  log_record("open_utility_window_windows form window success", LogLevel::Info, kLogFile);
}

Task<void> handle_url_detect(const UtilityEnv& env, std::string weburl, std::string tabid,
                             std::string clientid) {
  log_record("handle_url_detect called", LogLevel::Info, kLogFile);
  // The search finishes before the form window lock is requested, so a slow lookup does not hold
  // up other builds.
  auto rows = co_await env.search_pass_by_url(weburl);
  if (!rows) {
    log_record("handle_url_detect search_pass_by_url  error", LogLevel::Error,
               error_object(rows.error().display()), kLogFile);
    co_return;
  }
  // No match ends the run before any window is touched, so a form window that is already open
  // stays as it is.
  if (rows->empty()) {
    log_record("handle_url_detect search_pass_by_url  no pass found", LogLevel::Info,
               error_object("passes data empty"), kLogFile);
    co_return;
  }
  nlohmann::json passes = pass_list_to_value(*rows);
  nlohmann::json event = {{"purpose", "urldetectedpass"},
                          {"model", "Pass"},
                          {"result", "ok"},
                          {"data", url_detect_details(weburl, passes, tabid, clientid)}};
  // Awaited before the event goes out, so the pages hear of the match only after the window
  // attempt, including its turn at the lock and its wait.
  co_await open_utility_window_windows(env, weburl, passes, tabid, clientid);
  emit_db_event(env, event);
}

}  // namespace vx::autofill
