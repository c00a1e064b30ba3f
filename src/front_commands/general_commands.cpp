/*
 * Carries out the page commands for logging, memory use, autostart, notifications, start-up and
 * logout. Commands with arguments read them first and reject the call with the reader's error
 * before anything else happens. The start-up command makes sure a settings row exists and then
 * applies it to the main window, so a database failure leaves the window as it was.
 */
#include "front_commands/general_commands.hpp"

#include "app_services/neighbour_services.hpp"
#include "app_services/service_calls.hpp"
#include "front_commands/command_args.hpp"
#include "front_commands/command_table.hpp"
#include "front_commands/general/notification_command.hpp"
#include "utils/common/app_handle.hpp"
#include "utils/common/app_log.hpp"
#include "utils/common/page_events.hpp"
#include "utils/logger/log_message_record.hpp"

namespace vx::commands {

CommandAnswer loggerfront(CommandCall& call) {
  auto message = log_message_from_command(call.args);
  if (!message) return reject_with(std::move(message).error());
  spawn_front_log(std::move(message).value());
  return answer_null();
}

// Answers the used bytes as decimal text, for example "1024"; the total goes to the log record
// alone. Without an app, or when the memory reading fails, both stay 0 and the page gets "0"
// instead of a rejection.
CommandAnswer getsystemmemory(CommandCall& call) {
  auto app = call.app;
  // The call may carry no app, so the process-wide handle is tried next.
  if (!app) {
    auto handle = get_app_handle();
    if (handle && *handle) app = **handle;
  }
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
  return nlohmann::json(std::to_string(used));
}

CommandAnswer toggleautostart(CommandCall& call) {
  auto start = read_bool_arg(call.args, call.command, "start");
  if (!start) return reject_with(std::move(start).error());
  toggle_autostart(*start);
  return answer_null();
}

Task<CommandAnswer> senddesktopnotificationfrontrequest(CommandCall call) {
  auto msg = read_text_arg(call.args, call.command, "msg");
  if (!msg) co_return reject_with(std::move(msg).error());
  co_return general_commands::senddesktopnotificationfrontrequest(std::move(msg).value(),
                                                                  send_desktop_notification);
}

// Three results of the read are told apart: a failure rejects the call, a found row is used, and
// no row leads to a new one. Every rejection names the step that failed.
Task<CommandAnswer> startinitprocess(CommandCall /*call*/) {
  log_record("startinitprocess called", LogLevel::Info, kSrcFrontCommands);
  auto& n = neighbours();
  auto read = co_await n.read_app_settings();
  if (!read) {
    log_record("init_setup app_settings_result Error", LogLevel::Error,
               error_object(read.error().display()), kSrcFrontCommands);
    co_return reject_with(
        ApiError::internal("init_setup error app_settings_result," + read.error().debug_pretty())
            .to_value());
  }
  AppSettings settings;
  // The outer result tells whether the read worked, the inner optional whether there was a row.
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
  // No app is not an error: the settings row is ready by now and there is no window to adjust.
  if (!*app) co_return answer_null();
  if (auto main = (**app)->get_window("main")) {
    // A failed hide or show is ignored, so the call is still answered with null.
    if (settings.main_window_hidden) {
      (void)main->hide();
    } else {
      (void)main->show();
    }
  }
  co_return answer_null();
}

// The origin tells lib_logout that the pages asked for this logout.
Task<CommandAnswer> logout_frontend(CommandCall /*call*/) {
  lib_logout(LogoutOrigin::Pages);
  co_return answer_null();
}

Task<CommandAnswer> not_available(CommandCall /*call*/) {
  co_return reject_with(not_available_answer());
}

}  // namespace vx::commands
