/*
 * Forwards directory log records to write_log_record, after showing each one to an observer if one
 * is set. A mutex guards that shared observer.
 */
#include "api_db_processing/directory_processing/directory_log.hpp"

#include <mutex>

#include "utils/logger/write_log_record.hpp"

namespace vx::directory_processing {
namespace {

std::mutex& observer_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const DirectoryLogRecord&)>& observer() {
  static std::function<void(const DirectoryLogRecord&)> watching;
  return watching;
}

}  // namespace

void directory_log(std::string message, std::optional<LogLevel> level,
                   std::optional<nlohmann::json> object, const char* file, std::uint32_t line) {
  {
    std::lock_guard lock(observer_mutex());
    // The observer runs with the mutex held, so it must not call directory_log or the setter
    // itself; std::mutex is not recursive.
    if (observer()) {
      // Message and object are copied because they are moved into write_log_record below. A
      // missing level shows as Info here, while write_log_record receives it still unset.
      observer()({message, level.value_or(LogLevel::Info), object, file});
    }
  }
  write_log_record(std::move(message), level, std::move(object), std::string(file), line);
}

void set_directory_log_observer_for_tests(std::function<void(const DirectoryLogRecord&)> watching) {
  std::lock_guard lock(observer_mutex());
  observer() = std::move(watching);
}

}  // namespace vx::directory_processing
