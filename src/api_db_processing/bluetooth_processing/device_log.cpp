/*
 * Turns a message and its call site into a record, shows it to an optional observer and then
 * passes it on to write_log_record. The observer is shared by the whole process and is read and
 * replaced under one mutex.
 */
#include "api_db_processing/bluetooth_processing/device_log.hpp"

#include <mutex>
#include <string_view>

#include "utils/logger/write_log_record.hpp"

namespace vx::device_link {
namespace {

std::mutex g_mutex;
std::function<void(const LinkLogRecord&)>& observer_cell() {
  static std::function<void(const LinkLogRecord&)> observer;
  return observer;
}

// ".../src/bluetooth/bluetooth_background_process/x.cpp" ->
// "src/bluetooth/bluetooth_background_process"
std::string folder_of(std::string_view file) {
  // The last "/src/" decides, so "/home/src/app/src/lib/x.cpp" gives "src/lib". A name without any
  // slash is returned whole.
  auto slash = file.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? file : file.substr(0, slash);
  auto src = folder.rfind("/src/");
  if (src != std::string_view::npos) return std::string(folder.substr(src + 1));
  if (folder.substr(0, 4) == "src/") return std::string(folder);
  return std::string(folder);
}

}  // namespace

void link_log(std::string message, std::optional<LogLevel> level,
              std::optional<nlohmann::json> object, CallSite where) {
  LinkLogRecord record{std::move(message), level, std::move(object), folder_of(where.file_name()),
                       static_cast<std::uint32_t>(where.line())};
  std::function<void(const LinkLogRecord&)> observer;
  {
    std::lock_guard lock(g_mutex);
    // The observer is copied under the lock and called after it is released, so it may itself log
    // or replace the observer without a deadlock.
    observer = observer_cell();
  }
  if (observer) observer(record);
  // The record's parts are moved out here, so the observer has to run first.
  write_log_record(std::move(record.message), record.level, std::move(record.object),
                   std::move(record.file), record.line);
}

nlohmann::json error_object(const std::string& text) {
  nlohmann::json o = nlohmann::json::object();
  o["error"] = text;
  return o;
}

void set_link_log_observer(std::function<void(const LinkLogRecord&)> observer) {
  std::lock_guard lock(g_mutex);
  observer_cell() = std::move(observer);
}

}  // namespace vx::device_link
