#pragma once
// The log calls of the extension link and the extension detector. A record
// goes to write_log_record naming the calling module's folder and line; a
// console text goes to the console log facade only; a standard-error text
// goes to stderr only. A test observer sees all three, in order, without
// waiting for the log writer.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include "utils/logger/call_site.hpp"
#include <string>
#include <string_view>
#include <vector>

#include "utils/structs/log_level.hpp"

namespace vx::extension_link {

// "src/<folder>" of a source file path, or the path itself when it has no
// "src/" part.
std::string module_file_text(std::string_view source_path);

void link_log(std::string message, LogLevel level = LogLevel::Info,
              std::optional<nlohmann::json> object = std::nullopt,
              CallSite where = CallSite::current());

// Console log facade only (never the log database or the CSV file).
void link_console(LogLevel level, std::string text);

// Standard error only.
void link_stderr(std::string text);

namespace testing {

enum class Channel { Record, Console, StandardError };

struct Seen {
  Channel channel = Channel::Record;
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  std::string file;
  std::uint32_t line = 0;
};

// Sees every call of this module while it lives (one at a time).
class LinkLogObserver {
 public:
  LinkLogObserver();
  ~LinkLogObserver();
  LinkLogObserver(const LinkLogObserver&) = delete;
  LinkLogObserver& operator=(const LinkLogObserver&) = delete;

  std::vector<Seen> all() const;
  std::vector<Seen> with_message(std::string_view message) const;
  std::size_t count(std::string_view message) const;
  // Waits until `want` entries carry the message.
  bool wait_for(std::string_view message, std::size_t want = 1, int timeout_ms = 5000) const;
  bool wait_until(const std::function<bool(const std::vector<Seen>&)>& ready,
                  int timeout_ms = 5000) const;
  void clear();

  void add(Seen seen);

 private:
  struct State;
  State* state_;
};

}  // namespace testing
}  // namespace vx::extension_link
