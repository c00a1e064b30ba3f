#pragma once
// The one log call of the utility side: the record names this module's folder
// and the caller's line. No credential, armed text, chat key or full page
// address goes into a message or object (addresses go through log_origin).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include "utils/logger/call_site.hpp"
#include <string>

#include "utils/structs/log_level.hpp"

namespace vx::autofill {

inline constexpr const char* kLogFile = "src/utils/url_detect_handling";

void autofill_log(std::string message, LogLevel level = LogLevel::Info,
                  std::optional<nlohmann::json> object = std::nullopt,
                  CallSite where = CallSite::current());

// A text for the console log facade alone (never the log store).
void autofill_console(LogLevel level, std::string text);

// {"error": text}
nlohmann::json error_object(const std::string& text);

// A page address as scheme, host and port only; "[invalid url]" when it does
// not parse as an absolute URL.
std::string log_origin(const std::string& url);

// Tests: sees every record of this module (console ones with console true).
struct LoggedRecord {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  bool console = false;
};
void set_log_observer(std::function<void(const LoggedRecord&)> observer);

}  // namespace vx::autofill
