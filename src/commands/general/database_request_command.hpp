#pragma once
// handledatabaseoperations: reads a page's database request and starts it as
// a task of its own; the outcome reaches the pages as a "db-event".
#include <nlohmann/json.hpp>
#include <string>

#include "session/event_sink.hpp"

namespace vx::commands {

// Always answers null at once, before the request's database work is done.
nlohmann::json handledatabaseoperations(const std::string& requestjson, EventSink sink);

}  // namespace vx::commands
