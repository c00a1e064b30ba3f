/*
 * Builds the JSON objects that answer a page's database request, each starting from the same
 * purpose and model pair. A single reply adds a result of "ok" or "error", with data or error text
 * beside it.
 */
#include "commands/page_requests/db_event_reply.hpp"

#include "base/errors/json_text.hpp"

namespace vx::db_event_reply {
namespace {

nlohmann::json base(RequestPurpose purpose, RequestModel model) {
  nlohmann::json reply = nlohmann::json::object();
  reply["purpose"] = purpose_to_string(purpose);
  reply["model"] = model_to_string(model);
  return reply;
}

}  // namespace

nlohmann::json success(RequestPurpose purpose, RequestModel model) {
  auto reply = base(purpose, model);
  reply["result"] = "ok";
  return reply;
}

nlohmann::json success_with_data(RequestPurpose purpose, RequestModel model, nlohmann::json data) {
  auto reply = success(purpose, model);
  reply["data"] = std::move(data);
  return reply;
}

// Starts from base rather than success, so a bulk reply has no "result" key and a reader has to
// look in "results" for the outcome.
nlohmann::json bulk_success(RequestPurpose purpose, RequestModel model, nlohmann::json results) {
  auto reply = base(purpose, model);
  reply["results"] = std::move(results);
  return reply;
}

nlohmann::json failure(RequestPurpose purpose, RequestModel model, std::string error) {
  auto reply = base(purpose, model);
  reply["result"] = "error";
  reply["error"] = std::move(error);
  return reply;
}

std::string to_text(const nlohmann::json& reply) { return compact_json(reply); }

}  // namespace vx::db_event_reply
