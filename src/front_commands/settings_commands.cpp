#include "front_commands/settings_commands.hpp"

#include "database/db_crud/db_crud.hpp"
#include "front_commands/command_args.hpp"
#include "front_commands/general/database_request_command.hpp"
#include "front_commands/general/export_logs_command.hpp"
#include "front_commands/general/favicon_command.hpp"
#include "front_commands/general/network_operation_command.hpp"
#include "lib/neighbour_services.hpp"
#include "utils/common/app_log.hpp"
#include "utils/common/page_events.hpp"
#include "utils/logger/log_export.hpp"
#include "utils/structs/db_rows_json.hpp"

namespace vx::commands {
namespace {

CommandAnswer internal(const std::string& prefix, const AppError& cause) {
  return reject_with(ApiError::internal(prefix + cause.debug_pretty()).to_value());
}

nlohmann::json settings_value(const AppSettings& row) {
  return nlohmann::json::parse(app_settings_to_json(row));
}

}  // namespace

Task<CommandAnswer> getsettings(CommandCall /*call*/) {
  auto& n = neighbours();
  auto read = co_await n.read_app_settings();
  if (!read) {
    app_log("app_settings_result Error", LogLevel::Error, error_object(read.error().display()),
            kSrcFrontCommands, __LINE__);
    co_return internal("init_setup error app_settings_result,", read.error());
  }
  if (*read) co_return settings_value(**read);
  auto created = co_await n.create_app_settings();
  if (!created) {
    app_log("init_setup default_app_create_result Error", LogLevel::Error,
            error_object(created.error().display()), kSrcFrontCommands, __LINE__);
    co_return internal("init_setup error default_app_create_result,", created.error());
  }
  co_return settings_value(*created);
}

Task<CommandAnswer> updatesettings(CommandCall call) {
  auto settings = app_settings_from_command(call.args);
  if (!settings) co_return reject_with(std::move(settings).error());
  auto updated = co_await db_crud::update_app_settings(*settings);
  std::optional<AppError> failure;
  if (!updated) {
    failure = updated.error();
  } else if (*updated == 0) {
    // A save that reached no row is not a success the page may rely on.
    failure = AppError::internal("no settings row with id " + std::to_string(settings->id));
  }
  if (failure) {
    app_log("update_app_settings_result Error", LogLevel::Error, error_object(failure->display()),
            kSrcFrontCommands, __LINE__);
    co_return internal("init_setup error update_app_settings_result,", *failure);
  }
  auto read_back = co_await neighbours().read_app_settings();
  if (!read_back) {
    app_log("app_settings_result Error", LogLevel::Error, error_object(read_back.error().display()),
            kSrcFrontCommands, __LINE__);
  }
  co_return answer_null();
}

Task<CommandAnswer> exportlogs(CommandCall /*call*/) {
  co_return co_await general_commands::exportlogs();
}

Task<CommandAnswer> fetchfavicon(CommandCall call) {
  auto domain = read_text_arg(call.args, call.command, "domain");
  if (!domain) co_return reject_with(std::move(domain).error());
  co_return co_await general_commands::fetchfavicon(std::move(domain).value());
}

Task<CommandAnswer> performnetworkoperation(CommandCall call) {
  auto url = read_text_arg(call.args, call.command, "url");
  if (!url) co_return reject_with(std::move(url).error());
  auto payload = read_text_arg(call.args, call.command, "payload");
  if (!payload) co_return reject_with(std::move(payload).error());
  auto extension_id = read_text_arg(call.args, call.command, "extensionId");
  if (!extension_id) co_return reject_with(std::move(extension_id).error());
  auto token = read_optional_text_arg(call.args, call.command, "token");
  if (!token) co_return reject_with(std::move(token).error());
  general_commands::NetworkOperationArgs args{std::move(url).value(), std::move(payload).value(),
                                              std::move(extension_id).value(),
                                              std::move(token).value()};
  co_return co_await general_commands::performnetworkoperation(std::move(args));
}

Task<CommandAnswer> handledatabaseoperations(CommandCall call) {
  auto text = read_text_arg(call.args, call.command, "requestjson");
  if (!text) co_return reject_with(std::move(text).error());
  co_return general_commands::handledatabaseoperations(
      *text, [](const std::string& event, const std::string& payload) {
        send_to_frontend(event, payload);
      });
}

}  // namespace vx::commands
