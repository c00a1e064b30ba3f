#pragma once
// The console log facade (spdlog): the program and its libraries log through
// named spdlog loggers (the name is the record's target); one sink,
// FacadeSink, filters them and passes the admitted ones to write_log_record.
#include <spdlog/common.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/app_error.hpp"

namespace vx {

// The filter variable, in spdlog's SPDLOG_LEVEL syntax: comma-separated
// directives, "level" for every target or "target=level" for the targets
// that begin with that name; "off" switches a target off.
inline constexpr const char* kLogFilterVariable = "SPDLOG_LEVEL";
inline constexpr const char* kProgramTarget = "vormilex_desktop";
// Libraries whose records never pass, whatever the variable says.
inline constexpr const char* kHttpClientTarget = "libcurl";
inline constexpr const char* kWebSocketTarget = "boost_beast";

struct LogDirective {
  std::optional<std::string> target;               // none: every target
  std::optional<spdlog::level::level_enum> level;  // none: switched off
};

class LogFilter {
 public:
  // Parses the variable's value; directives that do not parse are skipped.
  static LogFilter parse(std::string_view directives_text);
  // Adds a switched-off directive, replacing one for the same target.
  void switch_off(const std::string& target);
  // The directive whose target is the longest prefix of this one decides.
  bool admits(spdlog::level::level_enum level, std::string_view target) const;
  const std::vector<LogDirective>& directives() const { return directives_; }

 private:
  std::vector<LogDirective> directives_;
};

class FacadeSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit FacadeSink(LogFilter filter) : filter_(std::move(filter)) {}
  bool enabled(spdlog::level::level_enum level, std::string_view target) const;
  void filter_framework_log_records(const spdlog::details::log_msg& record);

 protected:
  void sink_it_(const spdlog::details::log_msg& record) override {
    filter_framework_log_records(record);
  }
  void flush_() override {}

 private:
  LogFilter filter_;
};

// Builds the filter from the variable (default "info") and installs the sink
// once; a second call fails and keeps the first sink.
AppResult<Unit> init_logger();

// A facade logger for a target; before init_logger its records are dropped.
std::shared_ptr<spdlog::logger> facade_logger(const std::string& target = kProgramTarget);

namespace logger::testing {
// Removes the installed sink so that init_logger can run again.
void uninstall_facade_sink();
}  // namespace logger::testing

}  // namespace vx
