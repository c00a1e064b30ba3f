#pragma once
// Test hook: collects every text the logger writes (console lines, CSV rows,
// log database rows, error reports, export files) so that a test of any
// module can look at them, for example to check that no secret was logged.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/log_level_names.hpp"

namespace vx::logger {
struct ConsoleStyle;
}

namespace vx::logger::testing {

enum class Output { Console, CsvFile, LogDatabase, ErrorReport, ExportFile };

struct CapturedLine {
  Output output = Output::Console;
  std::string text;
  // Console lines only: the colour the line was printed in.
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
  bool bright_cyan = false;
};

struct CapturedReport {
  std::string message;
  std::string report_level;  // "error" or "warning"
  std::optional<std::string> object_text;
};

// Collects from construction to destruction; captures may nest. Readers first
// wait (up to 2 s) for the writer to handle what was already logged.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedLine> lines() const;
  std::vector<std::string> texts(Output output) const;
  std::vector<CapturedReport> reports() const;
  // True when any captured text of any output contains the needle.
  bool any_contains(std::string_view needle) const;
  void clear();

  void add(CapturedLine line);
  void add_report(CapturedReport report);

 private:
  struct State;
  State* state_;
};

// Called by the logger's outputs; cheap when no capture is active.
void capture_console(std::string_view text, const ConsoleStyle& style);
void capture_output(Output output, std::string_view text);
void capture_report(const CapturedReport& report);

}  // namespace vx::logger::testing
