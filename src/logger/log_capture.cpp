/*
 * Copies logger output into every live LogCapture. Captures register themselves in a global list,
 * and the capture functions walk that list to add a line or report to each. The list's mutex
 * guards registration and the walk, while each capture's own mutex guards its collected data; a
 * walk takes them in that order. Reading methods first let the writer catch up, then return copies
 * or search under the capture's mutex.
 */
#include "logger/log_capture.hpp"

#include <algorithm>
#include <mutex>

#include "logger/console_output.hpp"
#include "logger/log_writer.hpp"

namespace vx::logger::testing {
namespace {

// Never destroyed: the writer thread may still use it while the process exits.
struct CaptureGlobals {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
};
CaptureGlobals& globals() {
  static auto* g = new CaptureGlobals;
  return *g;
}
// Mirrors the size of the capture list, so that logging without a capture costs one atomic read
// and no lock.
std::atomic<int> g_active{0};

template <class F>
void for_each_capture(F f) {
  if (g_active.load(std::memory_order_acquire) == 0) return;
  // Held for the whole walk, so no capture can be destroyed while f uses it. f must not create or
  // destroy a LogCapture, as this mutex is not recursive.
  std::lock_guard lock(globals().mutex);
  for (LogCapture* c : globals().captures) f(*c);
}

// Readers see every record handed to the logger before they asked.
void settle_writer() { (void)wait_until_written(std::chrono::seconds(2)); }

}  // namespace

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<CapturedLine> lines;
  std::vector<CapturedReport> reports;
};

LogCapture::LogCapture() : state_(new State) {
  std::lock_guard lock(globals().mutex);
  globals().captures.push_back(this);
  g_active.fetch_add(1, std::memory_order_release);
}

LogCapture::~LogCapture() {
  {
    // Unregistering waits for a walk in progress; after this block no walk can reach the capture
    // and its state can be deleted.
    std::lock_guard lock(globals().mutex);
    globals().captures.erase(
        std::remove(globals().captures.begin(), globals().captures.end(), this),
        globals().captures.end());
    g_active.fetch_sub(1, std::memory_order_release);
  }
  delete state_;
}

std::vector<CapturedLine> LogCapture::lines() const {
  // Must come before the lock: the writer needs the same mutex to add its lines, so waiting with
  // it held would stall both until the time-out.
  settle_writer();
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

std::vector<std::string> LogCapture::texts(Output output) const {
  settle_writer();
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (const auto& l : state_->lines) {
    if (l.output == output) out.push_back(l.text);
  }
  return out;
}

std::vector<CapturedReport> LogCapture::reports() const {
  settle_writer();
  std::lock_guard lock(state_->mutex);
  return state_->reports;
}

bool LogCapture::any_contains(std::string_view needle) const {
  settle_writer();
  std::lock_guard lock(state_->mutex);
  for (const auto& l : state_->lines) {
    if (l.text.find(needle) != std::string::npos) return true;
  }
  for (const auto& r : state_->reports) {
    if (r.message.find(needle) != std::string::npos) return true;
    if (r.object_text && r.object_text->find(needle) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::clear() {
  // Does not wait for the writer, so records still on their way can appear after the clear.
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
  state_->reports.clear();
}

void LogCapture::add(CapturedLine line) {
  std::lock_guard lock(state_->mutex);
  state_->lines.push_back(std::move(line));
}

void LogCapture::add_report(CapturedReport report) {
  std::lock_guard lock(state_->mutex);
  state_->reports.push_back(std::move(report));
}

void capture_console(std::string_view text, const ConsoleStyle& style) {
  for_each_capture([&](LogCapture& c) {
    c.add(CapturedLine{Output::Console, std::string(text), style.foreground, style.background,
                       style.bright_cyan});
  });
}

void capture_output(Output output, std::string_view text) {
  // The colour members keep their defaults, as they apply to console lines only.
  for_each_capture([&](LogCapture& c) { c.add(CapturedLine{output, std::string(text)}); });
}

void capture_report(const CapturedReport& report) {
  for_each_capture([&](LogCapture& c) { c.add_report(report); });
}

}  // namespace vx::logger::testing
