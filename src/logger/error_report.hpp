#pragma once
// The hand-over of records to the error-report client. No report destination
// is configured, so the events leave the process nowhere; the level filter
// and the event's form still hold (and tests can collect the events).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/structs/log_level.hpp"

namespace vx {

// Error and Warning records become events; every other level is dropped.
void forward_to_error_report(std::string message, LogLevel level,
                             std::optional<nlohmann::json> object);

}  // namespace vx
