/*
 * Replaces, describes and closes the form window, while the screen it should show is kept outside
 * the window, behind store_window_to_open and window_to_open. Opening holds the form_window_builds
 * lock from the destruction of the old window, through a one-second wait, to the build of the new
 * one. The two window operations report failures as AppError, which the open command turns into a
 * JSON rejection and the close command ignores.
 */
#include "autofill/form_window.hpp"

#include "base/errors/co_try.hpp"
#include "logger/log_record.hpp"
#include "autofill/autofill_log.hpp"
#include "autofill/task_lock.hpp"
#include "autofill/window_to_open.hpp"

namespace vx::autofill {
namespace {

// A rejection is an object with one key, for example {"InternalError":"openutilitybuttonwindow
// error,..."}.
nlohmann::json internal_answer(std::string text) {
  return nlohmann::json{{"InternalError", std::move(text)}};
}

}  // namespace

Task<AppResult<Unit>> destroy_button_utility_form_window(const UtilityEnv& env) {
  log_record("destroy_button_utility_form_window called", LogLevel::Info, kLogFile);
  // Two cases are kept apart: a failed lookup leaves here with the mapped error, while a
  // successful lookup can still hold no handle, which the next check rejects with its own text.
  VX_CO_TRY_MAP(std::optional<shell::AppPtr> handle, env.app_handle(), [](const AppError& e) {
    log_record("destroy_button_utility_window get_app_handle Error ", LogLevel::Error,
               error_object(e.display()), kLogFile);
    return AppError::internal("destroy_button_utility_window get_app_handle Error," +
                              e.debug_pretty());
  });
  if (!handle.has_value()) {
    log_record("destroy_button_utility_window get_app_handle not initilised Error ",
               LogLevel::Error, kLogFile);
    co_return err(
        AppError::internal("destroy_button_utility_window get_app_handle not initilised Error"));
  }
  auto window = (*handle)->get_window(kFormWindowLabel);
  // Having no window counts as success, so that a first open, with nothing to replace, goes on to
  // build.
  if (!window) {
    log_record("no window to destroy", LogLevel::Info, kLogFile);
    co_return Unit{};
  }
  (void)window->destroy();
  // Clearing the screen is part of destroying a window, so a caller that wants a new screen must
  // store it after this call.
  store_window_to_open(std::nullopt);
  co_return Unit{};
}

Task<AppResult<Unit>> create_button_utility_form_window(const UtilityEnv& env) {
  log_record("create_button_utility_form_window called", LogLevel::Info, kLogFile);
  VX_CO_TRY_MAP(std::optional<shell::AppPtr> handle, env.app_handle(), [](const AppError& e) {
    log_record("create_button_utility_form_window get_app_handle Error ", LogLevel::Error,
               error_object(e.display()), kLogFile);
    return AppError::internal("create_button_utility_form_window get_app_handle Error," +
                              e.debug_pretty());
  });
  if (!handle.has_value()) {
    log_record("create_button_utility_form_window get_app_handle not initilised Error ",
               LogLevel::Error, kLogFile);
    co_return err(AppError::internal(
        "create_button_utility_form_window get_app_handle not initilised Error"));
  }
  const shell::AppPtr& app = *handle;
  const auto& table = app->window_configs();
  // Index 2 needs at least three entries: a table of size 2 is rejected here, one of size 3
  // passes.
  if (table.size() <= kFormWindowConfigIndex) {
    log_record("create_button_utility_form_window window_config_result Error ", LogLevel::Error,
               kLogFile);
    co_return err(
        AppError::internal("create_button_utility_form_window window_config_result Error"));
  }
  // The table entry is the whole builder here: a copy cannot fail.
  shell::WindowConfig config = table[kFormWindowConfigIndex];
  VX_CO_TRYV_MAP(app->create_window(std::move(config)),
                 [](const shell::ShellError& e) { return AppError::window(e.message); });
  co_return Unit{};
}

Task<CommandResult> openutilitybuttonformwindow(const UtilityEnv& env,
                                                UtilityButtonMenuItemAction windowtoopen) {
  // One build at a time, so a second run never finds the label taken.
  auto guard = co_await form_window_builds().acquire();
  // A failure ends the command before the new screen is stored, and the guard's destructor
  // releases the lock on that exit too.
  VX_CO_TRYV_MAP(co_await destroy_button_utility_form_window(env), [](const AppError& e) {
    log_record("openutilitybuttonwindow previous window destroy Error", LogLevel::Error,
               error_object(e.display()), kLogFile);
    return internal_answer("openutilitybuttonwindow previous window destroy error," +
                           e.debug_pretty());
  });
  co_await env.wait(std::chrono::seconds(1));
  // Stored after the destroy, which would clear it, and before the build, so that the new page can
  // already ask for it.
  store_window_to_open(windowtoopen);
  VX_CO_TRYV_MAP(co_await create_button_utility_form_window(env), [](const AppError& e) {
    log_record("openutilitybuttonwindow Error", LogLevel::Error, error_object(e.display()),
               kLogFile);
    // No window came up to show this screen, so it is forgotten again and a later query answers
    // null.
    store_window_to_open(std::nullopt);
    return internal_answer("openutilitybuttonwindow error," + e.debug_pretty());
  });
  log_record("openutilitybuttonwindow success", LogLevel::Info, kLogFile);
  co_return nlohmann::json(nullptr);
}

nlohmann::json getutilitybuttonwindowtoopen() {
  auto action = window_to_open();
  if (!action) return nullptr;
  // The serialized action is parsed back, so the page gets a JSON value and not a string that
  // holds JSON text.
  return nlohmann::json::parse(serialize_utility_button_menu_item_action(*action));
}

Task<nlohmann::json> closeutilitybuttonwindow(const UtilityEnv& env) {
  // Cleared here as well, because the destroy below leaves the stored screen alone when it finds
  // no window or no handle.
  store_window_to_open(std::nullopt);
  (void)co_await destroy_button_utility_form_window(env);
  // Sent whatever the destroy returned, so the pages hear of the close even when there was no
  // window.
  env.send_to_frontend("utilitybuttonevent",
                       R"({"data":{"closed":true},"type":"utilityformwindowclosed"})");
  co_return nlohmann::json(nullptr);
}

}  // namespace vx::autofill
