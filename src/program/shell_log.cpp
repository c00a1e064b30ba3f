/*
 * Turns the shell's reports into log records: each message keeps its optional object, its level
 * becomes the logger's, and the call site is rebuilt from the report's own file and line.
 */
#include "program/shell_log.hpp"

#include "logger/log_record.hpp"

namespace vx {

namespace {

constexpr const char* kShellLogFile = "src/platform/shell";

LogLevel log_level(shell::ReportLevel level) {
  switch (level) {
    case shell::ReportLevel::Info:
      return LogLevel::Info;
    case shell::ReportLevel::Warning:
      return LogLevel::Warning;
    case shell::ReportLevel::Error:
      // Error leaves the switch and shares the return below with a value outside the enumeration.
      break;
  }
  return LogLevel::Error;
}

}  // namespace

shell::Reporter shell_log_reporter() {
  return shell::Reporter([](std::string message, shell::ReportLevel level,
                            std::optional<nlohmann::json> object, shell::ReportSite site) {
    log_record(std::move(message), log_level(level), std::move(object), kShellLogFile,
               CallSite::current(site.file, site.line));
  });
}

}  // namespace vx
