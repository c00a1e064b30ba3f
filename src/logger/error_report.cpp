/*
 * Turns Error and Warning records into report events and passes them to the active test captures.
 */
#include "logger/error_report.hpp"

#include "base/errors/json_text.hpp"
#include "logger/log_capture.hpp"
#include "logger/redaction.hpp"

namespace vx {

void forward_to_error_report(std::string message, LogLevel level,
                             std::optional<nlohmann::json> object) {
  const char* report_level = nullptr;
  if (level == LogLevel::Error) report_level = "error";
  if (level == LogLevel::Warning) report_level = "warning";
  if (!report_level) return;
  logger::testing::CapturedReport event{std::move(message), report_level, std::nullopt};
  if (object) {
    // Must run before compact_json, so that the event's text is made from the redacted object. The
    // object is this function's own copy.
    logger::redact_secrets(*object);
    event.object_text = compact_json(*object);
  }
  logger::testing::capture_report(event);
}

}  // namespace vx
