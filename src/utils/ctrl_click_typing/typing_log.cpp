/*
 * Shows each typing record to the observer, if one is set, and then moves it on to
 * write_log_record.
 */
#include "utils/ctrl_click_typing/typing_log.hpp"

#include <mutex>

#include "utils/logger/write_log_record.hpp"

namespace vx::typing {
namespace {
std::mutex g_observer_mutex;
std::function<void(const testing::TypingLogRecord&)> g_observer;
}  // namespace

void typing_log(std::string message, LogLevel level, std::optional<nlohmann::json> object,
                CallSite where) {
  {
    // The observer runs with this mutex held, so it must not call typing_log or
    // set_typing_log_observer itself; std::mutex is not recursive.
    std::lock_guard lock(g_observer_mutex);
    if (g_observer) g_observer({message, level, object});
  }
  write_log_record(std::move(message), level, std::move(object), std::string(kTypingSourceFile),
                   static_cast<std::uint32_t>(where.line()));
}

namespace testing {
void set_typing_log_observer(std::function<void(const TypingLogRecord&)> observer) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(observer);
}
}  // namespace testing

}  // namespace vx::typing
