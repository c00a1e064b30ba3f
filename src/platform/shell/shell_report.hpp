#pragma once
// What the shell has to tell the program's log: a text, its level, an object
// and the line that reports it. The shell knows no logger; src/program/
// connects a Reporter to it. An empty Reporter drops the reports.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vx::shell {

enum class ReportLevel { Info, Warning, Error };

// Where a report is made, taken at the call as a defaulted last parameter.
struct ReportSite {
  static constexpr ReportSite current(const char* file = __builtin_FILE(),
                                      std::uint32_t line = __builtin_LINE()) {
    return ReportSite{file, line};
  }
  const char* file;
  std::uint32_t line;
};

class Reporter {
 public:
  using Sink = std::function<void(std::string message, ReportLevel level,
                                  std::optional<nlohmann::json> object, ReportSite site)>;
  Reporter() = default;
  explicit Reporter(Sink sink) : sink_(std::move(sink)) {}

  void operator()(std::string message, ReportLevel level,
                  std::optional<nlohmann::json> object = std::nullopt,
                  ReportSite site = ReportSite::current()) const {
    if (sink_) sink_(std::move(message), level, std::move(object), site);
  }

 private:
  Sink sink_;
};

}  // namespace vx::shell
