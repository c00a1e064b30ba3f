/*
 * Sends application records to write_log_record and console diagnostics to the spdlog facade, in
 * both cases after handing a copy to the registered recorder. g_recorder_mutex guards the pointer
 * to that recorder, and the mutex in its State guards the stored records. When both are needed
 * they are taken in that order.
 */
#include "utils/common/app_log.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>

#include "utils/logger/console_facade.hpp"
#include "utils/logger/write_log_record.hpp"

namespace vx {
namespace {

std::mutex g_recorder_mutex;
// Not owned: the LogRecorder constructor sets it and the destructor clears it. While it is null,
// records are simply not collected.
testing::LogRecorder* g_recorder = nullptr;

void record(testing::RecordedLog r) {
  // The lock is held through add, so a recorder's destructor, which takes the same lock, cannot
  // free the state in the middle of a call.
  std::lock_guard lock(g_recorder_mutex);
  if (g_recorder) g_recorder->add(std::move(r));
}

}  // namespace

void app_log(std::string message, LogLevel level, std::optional<nlohmann::json> object,
             const char* file, std::uint32_t line) {
  // This must come first because it copies message and object, which the next line moves away.
  record({message, level, object, file, false});
  write_log_record(std::move(message), level, std::move(object), std::string(file), line);
}

nlohmann::json error_object(const std::string& text) {
  return nlohmann::json::object({{"error", text}});
}

void console_log(LogLevel level, std::string text) {
  record({text, level, std::nullopt, kConsoleTarget, true});
  auto facade = facade_logger(kConsoleTarget);
  switch (level) {
    case LogLevel::Error:
      // The text goes in as an argument, not as the format string, so braces in it are printed as
      // they stand.
      facade->error("{}", text);
      break;
    case LogLevel::Warning:
      facade->warn("{}", text);
      break;
    case LogLevel::Debug:
      facade->debug("{}", text);
      break;
    case LogLevel::Trace:
      facade->trace("{}", text);
      break;
    default:
      facade->info("{}", text);
      break;
  }
}

namespace testing {

struct LogRecorder::State {
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::vector<RecordedLog> records;
};

LogRecorder::LogRecorder() : state_(new State) {
  std::lock_guard lock(g_recorder_mutex);
  g_recorder = this;
}

LogRecorder::~LogRecorder() {
  {
    std::lock_guard lock(g_recorder_mutex);
    // If a newer recorder has registered since, its pointer must stay.
    if (g_recorder == this) g_recorder = nullptr;
  }
  delete state_;
}

void LogRecorder::add(RecordedLog r) {
  std::lock_guard lock(state_->mutex);
  state_->records.push_back(std::move(r));
  state_->cv.notify_all();
}

std::vector<RecordedLog> LogRecorder::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<std::string> LogRecorder::messages() const {
  std::vector<std::string> out;
  for (auto& r : records()) out.push_back(r.message);
  return out;
}

bool LogRecorder::has(const std::string& message) const { return count(message) > 0; }

std::optional<RecordedLog> LogRecorder::find(const std::string& message) const {
  // The loop runs over a copy, so the state lock is free again during the comparison and the match
  // is returned by value.
  for (auto& r : records()) {
    if (r.message == message) return r;
  }
  return std::nullopt;
}

std::size_t LogRecorder::count(const std::string& message) const {
  auto rs = records();
  return static_cast<std::size_t>(
      std::count_if(rs.begin(), rs.end(), [&](auto& r) { return r.message == message; }));
}

void LogRecorder::clear() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
}

bool LogRecorder::wait_for(const std::string& message, int timeout_ms) const {
  std::unique_lock lock(state_->mutex);
  // The condition is checked before the first sleep, so a record that is already there returns
  // true at once. On timeout the result is that of a last check.
  return state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return std::any_of(state_->records.begin(), state_->records.end(),
                       [&](auto& r) { return r.message == message; });
  });
}

}  // namespace testing
}  // namespace vx
