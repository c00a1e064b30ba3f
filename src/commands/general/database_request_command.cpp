/*
 * Parses the page's request text and, if that succeeds, spawns its processing on the runtime with
 * the sink that will carry the outcome. Both paths return null, so a parse failure shows only in
 * the log.
 */
#include "commands/general/database_request_command.hpp"

#include "commands/general/log_file.hpp"
#include "commands/page_requests/json_request.hpp"
#include "commands/page_requests/process_frontend_request.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::commands {

nlohmann::json handledatabaseoperations(const std::string& requestjson, EventSink sink) {
  auto request = read_json_request(requestjson);
  if (!request) {
    log_record("front_commands handledatabaseoperations Error JSON parsing failed", LogLevel::Error,
               nlohmann::json{{"error", request.error()}}, kFrontCommandsLogFile);
    return nullptr;
  }
  // The request and the sink are moved into the task, which therefore needs nothing from this call
  // after it returns.
  get_runtime_handle()->spawn(process_frontend_request(std::move(*request), std::move(sink)),
                              "process_frontend_request");
  return nullptr;
}

}  // namespace vx::commands
