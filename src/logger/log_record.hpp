#pragma once
// The log call of every component. A record names the component's source
// folder (one fixed text per module, as the log files have always shown it)
// and the line of the call, taken from the call site.
//
// Log texts are fixed: the messages, their spelling and punctuation (a
// misspelt word, a trailing blank, a full stop present in one record and
// absent from its twin) are what log readers and exported files already
// match on, so they stay exactly as they are written at each call.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "logger/call_site.hpp"
#include "records/structs/log_level.hpp"

namespace vx {

void log_record(std::string message, LogLevel level, std::optional<nlohmann::json> object,
                const char* file, CallSite where = CallSite::current());
inline void log_record(std::string message, LogLevel level, const char* file,
                       CallSite where = CallSite::current()) {
  log_record(std::move(message), level, std::nullopt, file, where);
}

// {"error": text}, the object of every failure record.
nlohmann::json error_object(const std::string& text);

// The console log facade alone, for the few diagnostics that go nowhere
// else (never the log database or the CSV file), under a facade target.
inline constexpr const char* kConsoleTarget = "vormilex_desktop_lib";
void console_log(LogLevel level, std::string text, const char* target = kConsoleTarget);

// Standard error alone, a line of its own.
void stderr_log(std::string text);

namespace testing {

struct RecordedLog {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  std::string file;  // the facade target for console records, "stderr" for standard error
  std::uint32_t line = 0;
  bool console = false;
  bool standard_error = false;
};

// Sees every record of log_record and console_log from construction to
// destruction, at the call (before the writer's task has run), so a test can
// check records in order. Several may watch at once; a filter keeps only the
// records it accepts (for example those of one module's file text).
class LogRecorder {
 public:
  using Filter = std::function<bool(const RecordedLog&)>;
  LogRecorder();
  explicit LogRecorder(Filter filter);
  ~LogRecorder();
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  // Keeps only the records whose file text is one of these.
  static Filter files(std::vector<std::string> file_texts);

  std::vector<RecordedLog> records() const;
  std::vector<RecordedLog> with_message(const std::string& message) const;
  std::vector<std::string> messages() const;
  bool has(const std::string& message) const;
  // The first record with this message, if any.
  std::optional<RecordedLog> find(const std::string& message) const;
  std::size_t count(const std::string& message) const;
  void clear();
  // Waits until a record with the message has been seen.
  bool wait_for(const std::string& message, int timeout_ms = 5000) const;
  // Waits until `want` records carry the message.
  bool wait_for_count(const std::string& message, std::size_t want, int timeout_ms = 5000) const;
  // Waits until the records seen so far satisfy `ready`.
  bool wait_until(const std::function<bool(const std::vector<RecordedLog>&)>& ready,
                  int timeout_ms = 5000) const;

  void add(const RecordedLog& record);

 private:
  struct State;
  State* state_;
};

}  // namespace testing
}  // namespace vx
