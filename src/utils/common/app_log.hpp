#pragma once
// The log calls of the application layer. `app_log` hands the record to
// write_log_record (the one log path of every component); `console_log` is
// the console log facade alone, for the few start-up diagnostics that go
// nowhere else. Both also report to a recorder when a test installs one, so
// tests can check records in order without waiting for the writer's task.
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "utils/structs/log_level.hpp"

namespace vx {

inline constexpr const char* kSrcLib = "src/lib";
inline constexpr const char* kSrcFrontCommands = "src/front_commands";
inline constexpr const char* kSrcUtilsCommon = "src/utils/common";
// The console facade's target of the library's own diagnostics.
inline constexpr const char* kConsoleTarget = "vormilex_desktop_lib";

void app_log(std::string message, LogLevel level, std::optional<nlohmann::json> object,
             const char* file, std::uint32_t line);
inline void app_log(std::string message, LogLevel level, const char* file, std::uint32_t line) {
  app_log(std::move(message), level, std::nullopt, file, line);
}
// {"error": text}, the object of every failure record.
nlohmann::json error_object(const std::string& text);

void console_log(LogLevel level, std::string text);

namespace testing {

struct RecordedLog {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  std::string file;  // kConsoleTarget for console records
  bool console = false;
};

// Collects the records of this layer while it lives (one at a time).
class LogRecorder {
 public:
  LogRecorder();
  ~LogRecorder();
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<RecordedLog> records() const;
  std::vector<std::string> messages() const;
  bool has(const std::string& message) const;
  // The first record with this message, if any.
  std::optional<RecordedLog> find(const std::string& message) const;
  std::size_t count(const std::string& message) const;
  void clear();
  // Waits until a record with the message has been written.
  bool wait_for(const std::string& message, int timeout_ms = 5000) const;

  void add(RecordedLog record);

 private:
  struct State;
  State* state_;
};

}  // namespace testing
}  // namespace vx
