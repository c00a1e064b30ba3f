/*
 * Sends log calls to the log writer, the console facade or standard error, and shows each one to
 * the registered test recorders first. Recorders sit in a global list under a mutex, with an
 * atomic count beside it as a quick check. A recorder stores the records its filter accepts, and
 * its queries work on copies or wait on a condition variable that each stored record signals.
 */
#include "logger/log_record.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "base/errors/app_error.hpp"
#include "logger/console_facade.hpp"
#include "logger/write_log_record.hpp"

namespace vx {
namespace {

std::mutex g_recorders_mutex;
std::vector<testing::LogRecorder*> g_recorders;
// Read on every log call: without a recorder (the program) no lock is taken.
std::atomic<int> g_recorder_count{0};

// The list lock is held while recorders and their filters run, so no recorder can be destroyed
// midway. A filter must therefore not log or create a recorder: it would lock the same mutex
// again.
void notify_recorders(const testing::RecordedLog& r) {
  std::lock_guard lock(g_recorders_mutex);
  for (auto* recorder : g_recorders) recorder->add(r);
}

bool any_recorder() { return g_recorder_count.load(std::memory_order_acquire) > 0; }

}  // namespace

void log_record(std::string message, LogLevel level, std::optional<nlohmann::json> object,
                const char* file, CallSite where) {
  if (any_recorder()) {
    // Copies the message and object, so it has to come before the moves below.
    notify_recorders({message, level, object, file, where.line(), false});
  }
  write_log_record(std::move(message), level, std::move(object), std::string(file), where.line());
}

nlohmann::json error_object(const std::string& text) {
  return nlohmann::json::object({{"error", json_string_value(text)}});
}

void console_log(LogLevel level, std::string text, const char* target) {
  if (any_recorder()) notify_recorders({text, level, std::nullopt, target, 0, true});
  auto facade = facade_logger(target);
  switch (level) {
    case LogLevel::Error:
      // The text is passed as an argument, not as the format, so braces in it are printed as they
      // are.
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
    // Info and Success both end here.
    default:
      facade->info("{}", text);
      break;
  }
}

void stderr_log(std::string text) {
  if (any_recorder()) {
    notify_recorders({text, LogLevel::Error, std::nullopt, "stderr", 0, false, true});
  }
  // Added after the recorders ran, so they see the text without the line end, and it goes out in
  // the same write as the text.
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace testing {

struct LogRecorder::State {
  // Set before the recorder is registered and not changed afterwards, so add reads it without the
  // lock.
  Filter filter;
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::vector<RecordedLog> records;
};

LogRecorder::LogRecorder() : LogRecorder(Filter{}) {}

LogRecorder::LogRecorder(Filter filter) : state_(new State) {
  state_->filter = std::move(filter);
  std::lock_guard lock(g_recorders_mutex);
  // Registration comes last: from here on, other threads may call add.
  g_recorders.push_back(this);
  g_recorder_count.fetch_add(1, std::memory_order_release);
}

// Unregistering waits for a notification in progress. Only then can the state be deleted without
// add still using it.
LogRecorder::~LogRecorder() {
  {
    std::lock_guard lock(g_recorders_mutex);
    std::erase(g_recorders, this);
    g_recorder_count.fetch_sub(1, std::memory_order_release);
  }
  delete state_;
}

// Compares whole texts, not prefixes; an empty list accepts nothing.
LogRecorder::Filter LogRecorder::files(std::vector<std::string> file_texts) {
  return [texts = std::move(file_texts)](const RecordedLog& r) {
    return std::find(texts.begin(), texts.end(), r.file) != texts.end();
  };
}

void LogRecorder::add(const RecordedLog& r) {
  if (state_->filter && !state_->filter(r)) return;
  std::lock_guard lock(state_->mutex);
  state_->records.push_back(r);
  // Waiters may be waiting for different conditions, so all of them are woken.
  state_->cv.notify_all();
}

// Returns a copy, so the queries built on it scan without the lock and miss records that arrive
// meanwhile.
std::vector<RecordedLog> LogRecorder::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<RecordedLog> LogRecorder::with_message(const std::string& message) const {
  std::vector<RecordedLog> out;
  for (auto& r : records()) {
    if (r.message == message) out.push_back(r);
  }
  return out;
}

std::vector<std::string> LogRecorder::messages() const {
  std::vector<std::string> out;
  for (auto& r : records()) out.push_back(r.message);
  return out;
}

bool LogRecorder::has(const std::string& message) const { return count(message) > 0; }

std::optional<RecordedLog> LogRecorder::find(const std::string& message) const {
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
  return wait_for_count(message, 1, timeout_ms);
}

// Counts everything since construction or the last clear, so records already seen can satisfy it
// at once.
bool LogRecorder::wait_for_count(const std::string& message, std::size_t want,
                                 int timeout_ms) const {
  return wait_until(
      [&](const std::vector<RecordedLog>& seen) {
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](auto& r) {
                 return r.message == message;
               })) >= want;
      },
      timeout_ms);
}

// The condition runs with this recorder's mutex held, so it must use the vector it is given;
// calling records() or count() from it would deadlock. Returns false if it still fails when the
// time is up.
bool LogRecorder::wait_until(const std::function<bool(const std::vector<RecordedLog>&)>& ready,
                             int timeout_ms) const {
  std::unique_lock lock(state_->mutex);
  return state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return ready(state_->records); });
}

}  // namespace testing
}  // namespace vx
