/*
 * Holds the bodies of the general commands, joining the call's services, the app handle and the
 * page events to the helpers that do the work. Some bodies answer immediately, while others are
 * coroutines that await the settings store or wrap a plain helper. Logging, logout and database
 * requests are started here without waiting for their outcome, so a null answer to those means
 * only that the command was accepted.
 */
#include "commands/general_commands.hpp"

#include "commands/general/database_request_command.hpp"
#include "commands/general/notification_command.hpp"
#include "commands/logout_start.hpp"
#include "logger/log_message_record.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "session/page_events.hpp"

namespace vx::commands {

CommandAnswer loggerfront(CommandCall& call, LoggerFrontRequest r) {
  spawn_front_log(services_of(call.services).log_write, std::move(r.message));
  return answer_null();
}

CommandAnswer getsystemmemory(CommandCall& call) {
  // The call's own app is preferred; the global handle is the fallback, and it can fail or be
  // empty, hence the double test.
  auto app = call.app;
  if (!app) {
    auto handle = get_app_handle();
    if (handle && *handle) app = **handle;
  }
  // Both figures stay 0 when there is no app or the memory query gives nothing, so the page then
  // receives "0" and not an error.
  std::uint64_t total = 0, used = 0;
  if (app) {
    if (auto mem = app->system().memory(); mem) {
      total = mem->total_bytes;
      used = mem->used_bytes();
    }
  }
  log_record("front_commands getsystemmemory ", LogLevel::Info,
             nlohmann::json::object({{"total_memory", total}, {"used_memory", used}}),
             kSrcFrontCommands);
  // Only the used bytes are answered, as decimal text; the total goes to the log alone.
  return answer_value(std::to_string(used));
}

CommandAnswer getcredentialsrefresh(CommandCall& call) {
  // Just these two windows may trigger the refresh event. Another label is logged and rejected
  // before anything is sent to the pages.
  if (call.window_label != "main" && call.window_label != "utilitybuttonform") {
    log_record("front_commands getcredentialsrefresh refused for the calling window",
               LogLevel::Warning, nlohmann::json::object({{"window_label", call.window_label}}),
               kSrcFrontCommands);
    return reject_with(ApiError::internal("command not allowed for this window").to_value());
  }
  log_record("front_commands getcredentialsrefresh called", LogLevel::Info, kSrcFrontCommands);
  send_to_frontend("generalevent", R"({"data":{"refreshed":true},"type":"credentials_refreshed"})");
  return answer_null();
}

CommandAnswer toggleautostart(ToggleAutostartRequest r) {
  toggle_autostart(r.start);
  return answer_null();
}

Task<CommandAnswer> senddesktopnotificationfrontrequest(NotificationRequest r) {
  co_return answer_value(
      senddesktopnotificationfrontrequest(std::move(r.msg), send_desktop_notification));
}

Task<CommandAnswer> handledatabaseoperations(DatabaseOperationsRequest r) {
  co_return answer_value(handledatabaseoperations(
      r.requestjson, [](const std::string& event, const std::string& payload) {
        send_to_frontend(event, payload);
      }));
}

// Gets the settings, creating them if absent, and then shows or hides the main window to match.
// The steps run in that order because the window's state depends on the row, and a settings
// failure rejects the call with the window untouched.
Task<CommandAnswer> startinitprocess(CommandCall call) {
  log_record("startinitprocess called", LogLevel::Info, kSrcFrontCommands);
  const CommandServices& n = services_of(call.services);
  auto read = co_await n.read_app_settings();
  if (!read) {
    log_record("init_setup app_settings_result Error", LogLevel::Error,
               error_object(read.error().display()), kSrcFrontCommands);
    co_return reject_with(
        ApiError::internal("init_setup error app_settings_result," + read.error().debug_pretty())
            .to_value());
  }
  AppSettings settings;
  if (*read) {
    settings = **read;
  } else {
    auto created = co_await n.create_app_settings();
    if (!created) {
      log_record("init_setup default_app_create_result Error", LogLevel::Error,
                 error_object(created.error().display()), kSrcFrontCommands);
      co_return reject_with(ApiError::internal("init_setup error default_app_create_result," +
                                               created.error().debug_pretty())
                                .to_value());
    }
    settings = *created;
  }
  auto app = get_app_handle();
  if (!app) {
    log_record("startinitprocess get_app_handle Error", LogLevel::Error,
               error_object(app.error().display()), kSrcFrontCommands);
    co_return reject_with(
        ApiError::internal("startinitprocess error get_app_handle," + app.error().debug_pretty())
            .to_value());
  }
  // A failed handle lookup was rejected above; a handle that is merely empty leaves no window to
  // act on and counts as success.
  if (!*app) co_return answer_null();
  // A missing main window is passed over, and the results of hide and show are dropped, so neither
  // changes the answer.
  if (auto main = (**app)->get_window("main")) {
    if (settings.main_window_hidden) {
      (void)main->hide();
    } else {
      (void)main->show();
    }
  }
  co_return answer_null();
}

Task<CommandAnswer> logout_frontend(CommandCall call) {
  // The logout is only started here, marked as coming from the pages; the null answer does not
  // mean that it has finished.
  start_logout(services_of(call.services).logout, LogoutOrigin::Pages);
  co_return answer_null();
}

}  // namespace vx::commands
