/*
 * Routes a request to the arm group of its model and sends the outcome as an event. A group gives
 * no reply for a purpose it lacks, and Settings has no group, so both cases end in the same logged
 * "unsupported" failure.
 */
#include "commands/page_requests/process_frontend_request.hpp"

#include "commands/page_requests/db_event_reply.hpp"
#include "commands/page_requests/request_arms.hpp"
#include "logger/log_record.hpp"

namespace vx {

// Owning the request here keeps it alive while the arms, which take it by reference, are
// suspended. They may have moved its data out, so only purpose and model are read afterwards.
Task<nlohmann::json> frontend_request_reply(JsonRequest request) {
  std::optional<nlohmann::json> reply;
  switch (request.model) {
    case RequestModel::PlatformId:
    case RequestModel::EncryptionKeys:
    case RequestModel::AppData:
      reply = co_await frontend::account_request_reply(request);
      break;
    case RequestModel::Pass:
    case RequestModel::SharedPass:
      reply = co_await frontend::credential_request_reply(request);
      break;
    case RequestModel::Directory:
    case RequestModel::Ble:
    case RequestModel::Auth:
      reply = co_await frontend::directory_device_auth_request_reply(request);
      break;
    case RequestModel::Settings:
      break;
  }
  if (reply) co_return std::move(*reply);
  log_record("process_frontend_request: Unsupported model or purpose.", LogLevel::Info,
             std::nullopt, "src/database/process_frontend_request");
  co_return db_event_reply::failure(request.purpose, request.model,
                                    db_event_reply::kUnsupportedText);
}

Task<void> process_frontend_request(JsonRequest request, EventSink sink) {
  const nlohmann::json reply = co_await frontend_request_reply(std::move(request));
  // With an empty sink the reply is dropped, though the database work has already been done.
  if (sink) sink("db-event", db_event_reply::to_text(reply));
}

}  // namespace vx
