/*
 * Ensures at start that a settings row exists, reading first and creating one only when the read
 * finds none, then applies its window flag through the login hooks. Each failure is logged and
 * returned as an internal error. Logout goes through the same hook table.
 */
#include "api_db_processing/login_processing/startup_logout_commands.hpp"

#include "api_db_processing/login_processing/login_hooks.hpp"
#include "api_db_processing/login_processing/login_storage.hpp"
#include "api_db_processing/login_processing/login_support.hpp"

namespace vx::login {

Task<Result<Unit, ApiError>> startinitprocess() {
  log_login("startinitprocess called", LogLevel::Info, std::nullopt, kFrontCommandsFile, __LINE__);
  auto stored = co_await storage::read_app_settings();
  if (!stored) {
    log_login("init_setup app_settings_result Error", LogLevel::Error,
              error_object(stored.error().display()), kFrontCommandsFile, __LINE__);
    co_return err(ApiError::internal("init_setup error app_settings_result," +
                                     stored.error().debug_pretty()));
  }
  AppSettings settings;
  // The first * opens the Result and the second the optional row; an empty optional is a normal
  // answer, not an error.
  if (stored->has_value()) {
    settings = **stored;
  } else {
    auto created = co_await storage::create_app_settings();
    if (!created) {
      log_login("init_setup default_app_create_result Error", LogLevel::Error,
                error_object(created.error().display()), kFrontCommandsFile, __LINE__);
      co_return err(ApiError::internal("init_setup error default_app_create_result," +
                                       created.error().debug_pretty()));
    }
    settings = std::move(created).value();
  }

  const LoginHooks hooks = login_hooks();
  // With no hook to ask about the app handle, the settings work alone counts as success.
  if (!hooks.app_handle_held) co_return Unit{};
  auto held = hooks.app_handle_held();
  if (!held) {
    log_login("startinitprocess get_app_handle Error", LogLevel::Error,
              error_object(held.error().display()), kFrontCommandsFile, __LINE__);
    co_return err(
        ApiError::internal("startinitprocess error get_app_handle," + held.error().debug_pretty()));
  }
  // A handle not held yet is no error either: the window is left as it is.
  if (*held && hooks.set_main_window_hidden) {
    hooks.set_main_window_hidden(settings.main_window_hidden);
  }
  co_return Unit{};
}

Task<Unit> logout_frontend() {
  if (auto logout = login_hooks().lib_logout) logout(false);
  co_return Unit{};
}

}  // namespace vx::login
