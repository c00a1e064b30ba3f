#pragma once
// Carries out one database request of the pages and answers it with exactly
// one "db-event" event.
#include <nlohmann/json.hpp>

#include "session/event_sink.hpp"
#include "commands/page_requests/json_request.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

// The reply object of the request (the arm of its (model, purpose) pair, or
// the unsupported reply).
Task<nlohmann::json> frontend_request_reply(JsonRequest request);

// frontend_request_reply, then the reply's text sent as "db-event".
Task<void> process_frontend_request(JsonRequest request, EventSink sink);

}  // namespace vx
