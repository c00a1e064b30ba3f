/*
 * Sends the extension link's messages down one of three channels: a record through
 * write_log_record, the console facade, or standard error. Each call first shows the message to
 * the registered observer, marked with its channel. Tests read the stored entries as copies or
 * block until a condition on them holds, woken by add.
 */
#include "utils/websocketserver/link_log.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "utils/logger/console_facade.hpp"
#include "utils/logger/write_log_record.hpp"

namespace vx::extension_link {
namespace {

std::mutex g_observer_mutex;
testing::LinkLogObserver* g_observer = nullptr;

void observe(testing::Seen seen) {
  // Holding the lock through add keeps the observer alive for the call, since its destructor must
  // take the same lock to unregister.
  std::lock_guard lock(g_observer_mutex);
  if (g_observer) g_observer->add(std::move(seen));
}

}  // namespace

std::string module_file_text(std::string_view source_path) {
  // The last "src/" counts, so "/build/src/app/src/utils/url/a.cpp" gives "src/utils/url". A path
  // without it is returned unchanged.
  const auto src = source_path.rfind("src/");
  if (src == std::string_view::npos) return std::string(source_path);
  auto rest = source_path.substr(src);
  const auto slash = rest.rfind('/');
  // Position 3 is the slash of "src/" itself, so a file directly in that folder, such as
  // "src/main.cpp", keeps its name.
  return std::string(slash == 3 ? rest : rest.substr(0, slash));
}

void link_log(std::string message, LogLevel level, std::optional<nlohmann::json> object,
              CallSite where) {
  std::string file = module_file_text(where.file_name());
  // The observer gets copies here, before the next line moves the same values into the writer.
  observe({testing::Channel::Record, message, level, object, file, where.line()});
  write_log_record(std::move(message), level, std::move(object), std::move(file), where.line());
}

void link_console(LogLevel level, std::string text) {
  observe({testing::Channel::Console, text, level, std::nullopt, {}, 0});
  auto facade = facade_logger(kProgramTarget);
  switch (level) {
    case LogLevel::Error:
      facade->error("{}", text);
      break;
    case LogLevel::Warning:
      facade->warn("{}", text);
      break;
    default:
      facade->info("{}", text);
      break;
  }
}

void link_stderr(std::string text) {
  observe({testing::Channel::StandardError, text, LogLevel::Error, std::nullopt, {}, 0});
  // Added after observing, so the observer sees the text without the line end, and text and line
  // end go out in one write.
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace testing {

struct LinkLogObserver::State {
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::vector<Seen> seen;
};

LinkLogObserver::LinkLogObserver() : state_(new State) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = this;
}

LinkLogObserver::~LinkLogObserver() {
  {
    std::lock_guard lock(g_observer_mutex);
    // A newer observer may have taken the place since; its registration must survive this one's
    // end.
    if (g_observer == this) g_observer = nullptr;
  }
  delete state_;
}

void LinkLogObserver::add(Seen seen) {
  std::lock_guard lock(state_->mutex);
  state_->seen.push_back(std::move(seen));
  state_->cv.notify_all();
}

std::vector<Seen> LinkLogObserver::all() const {
  std::lock_guard lock(state_->mutex);
  return state_->seen;
}

std::vector<Seen> LinkLogObserver::with_message(std::string_view message) const {
  std::vector<Seen> out;
  for (auto& s : all())
    if (s.message == message) out.push_back(s);
  return out;
}

std::size_t LinkLogObserver::count(std::string_view message) const {
  return with_message(message).size();
}

bool LinkLogObserver::wait_for(std::string_view message, std::size_t want, int timeout_ms) const {
  return wait_until(
      [&](const std::vector<Seen>& seen) {
        // Counts the matches afresh on each check, so earlier entries count too and a want of 0
        // succeeds at once.
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](auto& s) {
                 return s.message == message;
               })) >= want;
      },
      timeout_ms);
}

bool LinkLogObserver::wait_until(const std::function<bool(const std::vector<Seen>&)>& ready,
                                 int timeout_ms) const {
  std::unique_lock lock(state_->mutex);
  // ready runs with the state mutex held, so it must use the list it is given and not call this
  // observer's methods, which would lock again. It is checked before the first sleep, and on
  // timeout its last result is returned.
  return state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return ready(state_->seen); });
}

void LinkLogObserver::clear() {
  std::lock_guard lock(state_->mutex);
  // No waiter is notified here, so a condition that needs a shorter list may not be checked again
  // until the next add or the timeout.
  state_->seen.clear();
}

}  // namespace testing
}  // namespace vx::extension_link
