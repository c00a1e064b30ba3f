/*
 * Shows each database log record to an observer, if one is set, and then hands it to the common
 * log writer.
 */
#include "database/lib/db_log.hpp"

#include <mutex>

#include "utils/logger/write_log_record.hpp"

namespace vx::db {
namespace {
std::mutex g_observer_mutex;
std::function<void(const DbLogRecord&)> g_observer;
}  // namespace

void db_log(std::string message, std::optional<LogLevel> level,
            std::optional<nlohmann::json> object, const char* file, std::uint32_t line) {
  {
    // The observer runs under the lock, so it must not call db_log or set_db_log_observer:
    // std::mutex is not recursive.
    std::lock_guard lock(g_observer_mutex);
    if (g_observer) g_observer(DbLogRecord{message, level, object, file});
  }
  write_log_record(std::move(message), level, std::move(object), std::string(file), line);
}

void set_db_log_observer(std::function<void(const DbLogRecord&)> observer) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(observer);
}

}  // namespace vx::db
