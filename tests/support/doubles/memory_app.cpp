/*
 * Plays the part of a desktop shell in memory: it keeps windows, monitors, listeners and emitted
 * events in plain containers, all guarded by mutex_. run() creates the configured windows, calls
 * the setup hook and then serves posted functions until an exit code is set. Commands go from
 * invoke() to the invoke handler and come back through a promise, while page events go to the
 * listeners first and then into the record of emitted events. One condition variable wakes both
 * the run loop and tests waiting for an event, so its waiters must check their own condition.
 */
#include "support/doubles/memory_app.hpp"

#include "platform/shell/work_area.hpp"

#include <algorithm>
#include <cstdio>
#include <future>

namespace vx::shell::memory {

// The creating thread counts as the main thread until run() puts its own caller in that place.
MemoryApp::MemoryApp(std::vector<WindowConfig> window_table, AppInfo info)
    : info_(std::move(info)),
      window_table_(std::move(window_table)),
      main_thread_(std::this_thread::get_id()) {}

void MemoryApp::set_invoke_handler(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  invoke_handler_ = std::move(handler);
}

void MemoryApp::set_second_instance_handler(SecondInstanceHandler handler) {
  std::lock_guard lock(mutex_);
  second_instance_handler_ = std::move(handler);
}

// run() copies the hook once as it starts, so a hook set later has no effect on that run.
void MemoryApp::set_setup_hook(SetupHook hook) {
  std::lock_guard lock(mutex_);
  setup_hook_ = std::move(hook);
}

int MemoryApp::run(std::vector<std::string> /*argv*/) {
  SetupHook hook;
  {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
    // From here on post() queues instead of calling, so work posted by the setup hook waits until
    // the loop below starts.
    running_ = true;
    hook = setup_hook_;
  }
  for (const auto& config : window_table_) {
    // A window that is refused does not stop the start; its error is dropped.
    if (config.create) (void)create_window(config);
  }
  if (hook) {
    auto r = hook();
    if (!r) {
      std::fprintf(stderr, "%s\n", setup_failure_text(r.error()).c_str());
      // A failed set-up overrides a code given to exit() earlier, and functions already queued are
      // not run.
      std::lock_guard lock(mutex_);
      setup_error_ = r.error();
      exit_code_ = kSetupFailureExitCode;
      running_ = false;
      cv_.notify_all();
      return kSetupFailureExitCode;
    }
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return exit_code_.has_value() || !posted_.empty(); });
    // The queue is looked at before the exit code, so work posted ahead of exit() still runs:
    // after two posts and exit(3), both functions are called and then 3 is returned.
    if (!posted_.empty()) {
      auto fn = std::move(posted_.front());
      posted_.pop_front();
      // The function runs unlocked because it may itself call post() or exit(), which take the
      // same lock.
      lock.unlock();
      fn();
      lock.lock();
      continue;
    }
    break;
  }
  // Cleared under the same lock that saw the queue empty, so a post() from another thread is
  // either served by the loop or runs on its caller; none is left behind in between.
  running_ = false;
  return *exit_code_;
}

void MemoryApp::exit(int code) {
  std::lock_guard lock(mutex_);
  // The first code wins: exit(3) followed by exit(4) ends with 3.
  if (!exit_code_) exit_code_ = code;
  cv_.notify_all();
}

void MemoryApp::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      posted_.push_back(std::move(fn));
      cv_.notify_all();
      return;
    }
  }
  fn();  // no loop running: the caller's thread stands in for the main thread
}

bool MemoryApp::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

ShellResult<WindowPtr> MemoryApp::create_window(WindowConfig config) {
  std::lock_guard lock(mutex_);
  // An empty text means that no failure is due. This check comes first, so a planned failure hides
  // a bad or duplicate label.
  if (auto f = take_failure(fail_create_window_); !f.empty()) return shell_err(f);
  if (config.label.empty()) return shell_err(kEmptyWindowLabelText);
  for (auto& w : windows_) {
    if (w->label() == config.label) return shell_err(duplicate_window_label_text(config.label));
  }
  std::optional<PhysicalPosition> at;
  // A position counts only when both coordinates are given; with x alone the window is placed as
  // if it had none.
  if (config.x && config.y) {
    at = PhysicalPosition{static_cast<std::int32_t>(*config.x), static_cast<std::int32_t>(*config.y)};
  }
  // Uses the locked form because mutex_ is already held and is not recursive; monitor_for() would
  // lock it a second time.
  const std::optional<Monitor> monitor = monitor_for_locked(at);
  // This has to happen before the config is moved into the window.
  if (monitor) fit_config_to_monitor(config, *monitor);
  auto w = std::make_shared<MemoryWindow>(*this, std::move(config));
  // As on a desktop, a window takes its monitor's scale.
  if (monitor && monitor->scale_factor > 0) w->set_scale(monitor->scale_factor);
  windows_.push_back(w);
  return WindowPtr(w);
}

WindowPtr MemoryApp::get_window(const std::string& label) { return memory_window(label); }

// Returns null for an unknown label, and get_window() passes that on.
std::shared_ptr<MemoryWindow> MemoryApp::memory_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  for (auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

std::vector<WindowPtr> MemoryApp::windows() {
  std::lock_guard lock(mutex_);
  // The copied pointers share ownership, so a caller can walk the list while windows are being
  // removed.
  return {windows_.begin(), windows_.end()};
}

// Gives up only the app's own reference; a window still held elsewhere lives on but can no longer
// be found by label. An unknown label changes nothing.
void MemoryApp::forget_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

ShellResult<std::optional<Monitor>> MemoryApp::primary_monitor() {
  std::lock_guard lock(mutex_);
  return primary_;
}

std::optional<Monitor> MemoryApp::monitor_for(std::optional<PhysicalPosition> at) {
  std::lock_guard lock(mutex_);
  return monitor_for_locked(at);
}

// The monitor of the position, else the primary one, else the first.
std::optional<Monitor> MemoryApp::monitor_for_locked(std::optional<PhysicalPosition> at) const {
  // monitors_ may hold an error instead of a list, which counts here as having no monitors.
  const bool listed = monitors_ && !monitors_->empty();
  // With a position and a list, this answer is final; the primary monitor is not tried after it.
  if (at && listed) return monitor_at(*monitors_, *at);
  // Two checks, since the query may have failed or may have succeeded without finding a primary
  // monitor.
  if (primary_ && *primary_) return **primary_;
  if (listed) return monitors_->front();
  return std::nullopt;
}

ShellResult<std::vector<Monitor>> MemoryApp::available_monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

// Takes a result rather than a monitor, so a test can also make the query fail.
void MemoryApp::set_primary_monitor(ShellResult<std::optional<Monitor>> monitor) {
  std::lock_guard lock(mutex_);
  primary_ = std::move(monitor);
}

void MemoryApp::set_monitors(ShellResult<std::vector<Monitor>> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

ShellResult<PhysicalPosition> MemoryApp::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void MemoryApp::set_cursor_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

ShellResult<Unit> MemoryApp::emit_from_page(const std::string& window_label,
                                            const std::string& event, const std::string& payload) {
  if (auto checked = check_event_to_pages(event, payload); !checked) return checked;
  auto out = page_emit(window_label, event, payload);
  // The refusal text travels as a JSON string; a value of another kind is replaced by a fixed
  // word.
  if (!out.ok) return shell_err(out.value.is_string() ? out.value.get<std::string>() : "refused");
  return Unit{};
}

void MemoryApp::fail_next_create_window(std::string message) {
  std::lock_guard lock(mutex_);
  fail_create_window_ = std::move(message);
}

// Lists the windows an event would reach: those with a bridge that show an app page, narrowed to
// one label if given. The caller must hold mutex_.
std::vector<std::string> MemoryApp::bridge_windows(const std::optional<std::string>& only) {
  std::vector<std::string> out;
  for (auto& w : windows_) {
    auto c = w->config();
    if (!c.bridge || c.url.kind != WindowUrl::Kind::App) continue;
    if (only && w->label() != *only) continue;
    out.push_back(w->label());
  }
  return out;
}

ShellResult<Unit> MemoryApp::emit(const std::string& event, const std::string& payload) {
  if (auto checked = check_event_to_pages(event, payload); !checked) return checked;
  std::lock_guard lock(mutex_);
  // Records the event even when no window is reached. Handlers added with listen() are not called
  // from here, only from page_emit().
  note_emitted({"*", event, payload, bridge_windows(std::nullopt)});
  return Unit{};
}

ShellResult<Unit> MemoryApp::emit_to(const std::string& label, const std::string& event,
                                     const std::string& payload) {
  if (auto checked = check_event_to_pages(event, payload); !checked) return checked;
  std::lock_guard lock(mutex_);
  // An unknown label is not an error; the event is recorded with an empty list of windows.
  note_emitted({label, event, payload, bridge_windows(label)});
  return Unit{};
}

// The caller must hold mutex_. The notification is what lets wait_for_event() count again.
void MemoryApp::note_emitted(EmittedEvent e) {
  emitted_.push_back(std::move(e));
  cv_.notify_all();
}

std::uint64_t MemoryApp::listen(const std::string& event, PageEventHandler handler) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and rise, and the map is sorted by id, so page_emit() calls handlers in the
  // order they were added.
  auto id = next_listener_++;
  listeners_[id] = {event, std::move(handler)};
  return id;
}

void MemoryApp::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // A page_emit() that has already copied its handlers may still call this one afterwards.
  listeners_.erase(id);
}

std::vector<EmittedEvent> MemoryApp::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<EmittedEvent> MemoryApp::emitted(const std::string& event) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> out;
  for (const auto& e : emitted_) {
    if (e.event == event) out.push_back(e);
  }
  return out;
}

void MemoryApp::clear_emitted() {
  std::lock_guard lock(mutex_);
  emitted_.clear();
}

bool MemoryApp::wait_for_event(const std::string& event, std::size_t count,
                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] {
    // Counts the whole record, including events from before the call, so clear_emitted() also
    // resets this count. With one "a" already recorded, waiting for two needs just one more; a
    // count of 0 is met at once.
    return static_cast<std::size_t>(std::count_if(emitted_.begin(), emitted_.end(), [&](auto& e) {
             return e.event == event;
           })) >= count;
  });
}

InvokeOutcome MemoryApp::invoke(const std::string& window_label, const std::string& command,
                                nlohmann::json args, std::chrono::milliseconds timeout) {
  // Shared with the reply callbacks, because a handler may answer after this call has timed out
  // and returned.
  auto answer = std::make_shared<std::promise<InvokeOutcome>>();
  auto future = answer->get_future();
  InvokeReply reply(command, [answer](bool ok, nlohmann::json value) {
    // The text is made before the value is moved away.
    std::string text = value.dump();
    answer->set_value({true, ok, std::move(value), std::move(text)});
  });
  // A record answer arrives as its text, as the Linux bridge takes it.
  reply.set_text_sink([answer, command](std::string text) {
    // Parsing without exceptions marks bad text as discarded, which becomes a failed outcome that
    // still carries the raw text.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      answer->set_value(
          {true, false, "command " + command + " answered a value that is not JSON", text});
      return;
    }
    answer->set_value({true, true, std::move(value), std::move(text)});
  });
  InvokeHandler handler;
  bool bridged = false;
  {
    std::lock_guard lock(mutex_);
    handler = invoke_handler_;
    bridged = has_bridge(window_label);
  }
  // Without a bridge the handler is not called at all. A handler that returns false does not know
  // the command, and the same reply is then used to refuse it.
  if (!bridged) {
    reply.reject(nlohmann::json("no command bridge in window `" + window_label + "`"));
  } else if (!handler || !handler(Invocation{window_label, command, std::move(args), reply})) {
    reply.reject(nlohmann::json("command " + command + " not found"));
  }
  reply = InvokeReply(command, nullptr);  // keep only the handler's copies alive
  // On a timeout the caller gets a default outcome, without the leading true that each real answer
  // sets.
  if (future.wait_for(timeout) != std::future_status::ready) return {};
  return future.get();
}

// The caller must hold mutex_. Labels are unique, so the first match decides.
bool MemoryApp::has_bridge(const std::string& label) {
  for (auto& w : windows_) {
    if (w->label() != label) continue;
    auto c = w->config();
    return c.bridge && c.url.kind == WindowUrl::Kind::App;
  }
  return false;
}

InvokeOutcome MemoryApp::page_emit(const std::string& window_label, const std::string& event,
                                   const std::string& payload) {
  std::vector<PageEventHandler> handlers;
  {
    // The handlers are copied and the lock is given up before they are called; emit() further down
    // needs the same lock.
    std::lock_guard lock(mutex_);
    if (!has_bridge(window_label)) {
      return {true, false, "no command bridge in window `" + window_label + "`"};
    }
    if (!is_valid_event_name(event)) return {true, false, kPageEventNameRefusal};
    for (auto& [id, l] : listeners_) {
      if (l.first == event) handlers.push_back(l.second);
    }
  }
  // Handlers run before the event is recorded, so a test woken by wait_for_event() for it knows
  // they have returned.
  for (auto& h : handlers) h(payload, window_label);
  (void)emit(event, payload);  // every page hears what one page emitted
  return {true, true, nullptr};
}

void MemoryApp::second_instance(std::vector<std::string> args, std::string cwd) {
  SecondInstanceHandler h;
  {
    std::lock_guard lock(mutex_);
    h = second_instance_handler_;
  }
  // Without a handler the second start is ignored.
  if (h) h(std::move(args), std::move(cwd));
}

std::optional<std::string> MemoryApp::setup_error() const {
  std::lock_guard lock(mutex_);
  return setup_error_;
}

// Empty until exit() is called or the set-up fails, and kept after run() has returned.
std::optional<int> MemoryApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool MemoryApp::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace vx::shell::memory
