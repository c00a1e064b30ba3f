/*
 * Adapts page calls to the bodies in general_commands: each adapter reads the arguments it needs,
 * in order, and awaits or calls the body of the same name. The first argument that cannot be read
 * ends the call with its error, so a body runs only with a full set of arguments. The body's
 * result becomes the answer without further changes.
 */
#include "front_commands/settings_commands.hpp"

#include "database/db_crud/db_crud.hpp"
#include "front_commands/command_args.hpp"
#include "front_commands/general/database_request_command.hpp"
#include "front_commands/general/export_logs_command.hpp"
#include "front_commands/general/favicon_command.hpp"
#include "front_commands/general/network_operation_command.hpp"
#include "front_commands/general/settings_commands.hpp"
#include "app_services/neighbour_services.hpp"
#include "utils/common/app_log.hpp"
#include "utils/common/page_events.hpp"
#include "utils/logger/log_export.hpp"
#include "utils/structs/db_rows_json.hpp"

namespace vx::commands {
Task<CommandAnswer> getsettings(CommandCall /*call*/) {
  co_return co_await general_commands::getsettings();
}

// The whole record is read before the update starts, so a malformed one never reaches the
// database.
Task<CommandAnswer> updatesettings(CommandCall call) {
  auto settings = app_settings_from_command(call.args);
  if (!settings) co_return reject_with(std::move(settings).error());
  co_return co_await general_commands::updatesettings(std::move(settings).value());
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
  // The key is spelled "extensionId" here but "requestjson" in the database command; pages must
  // send these exact spellings.
  auto extension_id = read_text_arg(call.args, call.command, "extensionId");
  if (!extension_id) co_return reject_with(std::move(extension_id).error());
  // A call may leave the token out, but a failed read still rejects the call and is not taken as a
  // missing token.
  auto token = read_optional_text_arg(call.args, call.command, "token");
  if (!token) co_return reject_with(std::move(token).error());
  // Filled by position, so the order must follow the struct's fields; url, payload and
  // extension_id are all strings, and swapping them would still compile.
  general_commands::NetworkOperationArgs args{std::move(url).value(), std::move(payload).value(),
                                              std::move(extension_id).value(),
                                              std::move(token).value()};
  co_return co_await general_commands::performnetworkoperation(std::move(args));
}

Task<CommandAnswer> handledatabaseoperations(CommandCall call) {
  auto text = read_text_arg(call.args, call.command, "requestjson");
  if (!text) co_return reject_with(std::move(text).error());
  // The body is given a way to send events to the pages, so it need not know the page event code
  // itself.
  co_return general_commands::handledatabaseoperations(
      *text, [](const std::string& event, const std::string& payload) {
        send_to_frontend(event, payload);
      });
}

}  // namespace vx::commands
