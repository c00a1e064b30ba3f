/*
 * Passes each record to the observer, if one is set, and then to the log writer.
 */
#include "channel/channel_log.hpp"

#include <mutex>

#include "utils/logger/write_log_record.hpp"

namespace vx {
namespace {

std::mutex g_observer_mutex;
ChannelLogObserver g_observer;

}  // namespace

void set_channel_log_observer_for_tests(ChannelLogObserver observer) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(observer);
}

void channel_log(std::string message, std::optional<LogLevel> level,
                 std::optional<nlohmann::json> object, std::uint32_t line) {
  {
    // The observer runs with this mutex held, so it must not log through here or replace itself;
    // the lock ends before the record is written.
    std::lock_guard lock(g_observer_mutex);
    if (g_observer) {
      g_observer(
          ChannelLogRecord{message, level.value_or(LogLevel::Info), object, kChannelLogFile, line});
    }
  }
  write_log_record(std::move(message), level, std::move(object), std::string(kChannelLogFile),
                   line);
}

}  // namespace vx
