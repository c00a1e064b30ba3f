/*
 * Keeps a shell in memory: windows, tray, notifier, autostart and others store what they are told
 * or record the calls, and return it through getters. A fail_ text set beforehand makes the next
 * matching call fail once. MemoryApp::run makes the windows, calls the setup hook, then runs
 * posted functions until exit sets a code. Each object has its own mutex; MemoryApp reads window
 * configurations while holding its lock, so a window must let go of its own before calling the
 * app. Handlers are copied under the lock and called outside it, so they can call back in.
 */
#include "platform/shell/memory/memory_app.hpp"

#include <algorithm>
#include <future>

namespace vx::shell::memory {
namespace {

// Takes a one-shot failure: an empty text means the call succeeds.
std::string take(std::string& slot) {
  std::string out;
  // The swap leaves the slot empty, so the next call goes through. The caller holds the mutex that
  // guards the slot.
  out.swap(slot);
  return out;
}

const ShellError kWindowGone{"window not found"};

}  // namespace

// --------------------------------------------------------------------------
// MemoryWindow

MemoryWindow::MemoryWindow(MemoryApp& app, WindowConfig config)
    : app_(app),
      label_(config.label),
      config_(config),
      visible_(config.visible),
      focused_(config.visible && config.focus),
      size_{config.width, config.height} {
  // A minimum needs both parts; with one given it is ignored, as in apply_geometry_hints. The
  // position likewise needs x and y, and loses its fraction.
  if (config.min_width && config.min_height) {
    min_size_ = LogicalSize{*config.min_width, *config.min_height};
  }
  if (config.x && config.y) {
    position_ = PhysicalPosition{static_cast<std::int32_t>(*config.x),
                                 static_cast<std::int32_t>(*config.y)};
  }
}

// Does not lock: callers hold mutex_ already, so that the check and the change that follows it are
// one step.
ShellResult<Unit> MemoryWindow::live() const {
  if (destroyed_) return vx::err(kWindowGone);
  return Unit{};
}

ShellResult<Unit> MemoryWindow::show() {
  std::lock_guard lock(mutex_);
  // The check for a live window comes before take(), so a window that is gone does not use up the
  // planned failure.
  if (auto l = live(); !l) return l;
  if (auto f = take(fail_show_); !f.empty()) return shell_err(f);
  visible_ = true;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::hide() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  if (auto f = take(fail_hide_); !f.empty()) return shell_err(f);
  visible_ = false;
  focused_ = false;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_focus() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  if (auto f = take(fail_focus_); !f.empty()) return shell_err(f);
  focused_ = true;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::close() {
  {
    // The lock ends with this block because request_close ends up in fire, which locks for itself
    // and then runs handlers. A prevented close still returns success.
    std::lock_guard lock(mutex_);
    if (auto l = live(); !l) return l;
  }
  request_close();
  return Unit{};
}

ShellResult<Unit> MemoryWindow::destroy() {
  {
    std::lock_guard lock(mutex_);
    if (auto l = live(); !l) return l;
  }
  mark_destroyed();
  return Unit{};
}

ShellResult<Unit> MemoryWindow::minimize() {
  std::lock_guard lock(mutex_);
  // Changes nothing but still fails for a window that is gone; start_dragging and clear_effects do
  // the same.
  return live();
}

ShellResult<Unit> MemoryWindow::maximize() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  maximized_ = true;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::unmaximize() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  maximized_ = false;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::start_dragging() {
  std::lock_guard lock(mutex_);
  return live();
}

ShellResult<Unit> MemoryWindow::set_title(std::string title) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  config_.title = std::move(title);
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_always_on_top(bool on_top) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  config_.always_on_top = on_top;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::clear_effects() {
  std::lock_guard lock(mutex_);
  return live();
}

ShellResult<bool> MemoryWindow::is_visible() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return visible_;
}

ShellResult<bool> MemoryWindow::is_maximized() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return maximized_;
}

ShellResult<bool> MemoryWindow::is_focused() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return focused_;
}

ShellResult<Unit> MemoryWindow::set_size(LogicalSize size) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  // Stored as given: the minimum size is not applied, and no Resized event is fired.
  size_ = size;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_min_size(std::optional<LogicalSize> size) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  min_size_ = size;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  position_ = position;
  return Unit{};
}

ShellResult<PhysicalSize> MemoryWindow::inner_size() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  // Physical size from logical: 800 x 600 at scale 1.5 gives 1200 x 900. A fraction is cut off, so
  // a width of 333 gives 499, not 499.5.
  return PhysicalSize{static_cast<std::uint32_t>(size_.width * scale_),
                      static_cast<std::uint32_t>(size_.height * scale_)};
}

ShellResult<PhysicalSize> MemoryWindow::outer_size() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  // There is no frame, so the size equals inner_size; of the two, this query alone can be made to
  // fail.
  if (auto f = take(fail_outer_size_); !f.empty()) return shell_err(f);
  return PhysicalSize{static_cast<std::uint32_t>(size_.width * scale_),
                      static_cast<std::uint32_t>(size_.height * scale_)};
}

ShellResult<PhysicalPosition> MemoryWindow::outer_position() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  // With no position set, a default one is returned; position() keeps the two cases apart.
  return position_.value_or(PhysicalPosition{});
}

ShellResult<double> MemoryWindow::scale_factor() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return scale_;
}

ShellResult<std::optional<Monitor>> MemoryWindow::current_monitor() {
  {
    // Released before the app locks its own mutex: emit holds that one while it takes window
    // locks, and the reverse order could deadlock. The answer is the primary monitor, wherever the
    // window stands.
    std::lock_guard lock(mutex_);
    if (destroyed_) return vx::err(kWindowGone);
  }
  return app_.primary_monitor();
}

std::uint64_t MemoryWindow::on_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  auto id = next_handler_++;
  handlers_[id] = std::move(handler);
  return id;
}

void MemoryWindow::remove_event_handler(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  handlers_.erase(id);
}

ShellResult<Unit> MemoryWindow::eval(std::string script) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  // The script is recorded, not run; evaluated_scripts() gives the texts back in call order.
  scripts_.push_back(std::move(script));
  return Unit{};
}

ShellResult<nlohmann::json> MemoryWindow::eval_with_result(std::string script) {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  scripts_.push_back(std::move(script));
  return nlohmann::json(nullptr);
}

ShellResult<std::string> MemoryWindow::url() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return config_.url.value;
}

WindowConfig MemoryWindow::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}
bool MemoryWindow::visible() const {
  std::lock_guard lock(mutex_);
  // Unlike is_visible, gives a plain false once the window is gone, not an error.
  return visible_ && !destroyed_;
}
bool MemoryWindow::focused() const {
  std::lock_guard lock(mutex_);
  return focused_ && !destroyed_;
}
bool MemoryWindow::destroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}
std::optional<PhysicalPosition> MemoryWindow::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}
LogicalSize MemoryWindow::logical_size() const {
  std::lock_guard lock(mutex_);
  return size_;
}
std::optional<LogicalSize> MemoryWindow::min_size() const {
  std::lock_guard lock(mutex_);
  return min_size_;
}
std::size_t MemoryWindow::handler_count() const {
  std::lock_guard lock(mutex_);
  return handlers_.size();
}
std::vector<std::string> MemoryWindow::evaluated_scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}
void MemoryWindow::set_scale(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}
// Plans one failure: after fail_hide("x") the next hide() on a live window returns "x" and changes
// nothing, and the one after it succeeds. An empty text cancels the plan. The other fail_ setters
// of this class work alike.
void MemoryWindow::fail_hide(std::string m) {
  std::lock_guard lock(mutex_);
  fail_hide_ = std::move(m);
}
void MemoryWindow::fail_show(std::string m) {
  std::lock_guard lock(mutex_);
  fail_show_ = std::move(m);
}
void MemoryWindow::fail_focus(std::string m) {
  std::lock_guard lock(mutex_);
  fail_focus_ = std::move(m);
}
void MemoryWindow::fail_outer_size(std::string m) {
  std::lock_guard lock(mutex_);
  fail_outer_size_ = std::move(m);
}

// Delivers an event and returns whether a handler prevented the close. A destroyed window gets
// nothing.
bool MemoryWindow::fire(WindowEvent event) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    if (destroyed_) return false;
    // Copies are called so that a handler can add or remove handlers without disturbing this
    // round.
    for (auto& [id, h] : handlers_) handlers.push_back(h);
  }
  // Each handler runs even after an earlier one prevented the close; the outcome is read when they
  // are through.
  for (auto& h : handlers) h(event);
  if (event.kind == WindowEvent::Kind::CloseRequested) {
    if (event.close_prevented()) return true;
    mark_destroyed();
  }
  return event.close_prevented();
}

void MemoryWindow::fire_resized(std::uint32_t width, std::uint32_t height) {
  WindowEvent e;
  e.kind = WindowEvent::Kind::Resized;
  // The event alone carries the new size; size_ stays as it was, so inner_size does not follow.
  e.size = {width, height};
  fire(e);
}

bool MemoryWindow::request_close() {
  WindowEvent e;
  e.kind = WindowEvent::Kind::CloseRequested;
  return fire(e);
}

void MemoryWindow::mark_destroyed() {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    // A second call ends here, so Destroyed is delivered once.
    if (destroyed_) return;
    // Marked before the handlers run: a handler that calls back in already finds the window gone.
    // That is also why fire cannot deliver this event, as it stops at destroyed_.
    destroyed_ = true;
    visible_ = false;
    focused_ = false;
    for (auto& [id, h] : handlers_) handlers.push_back(h);
  }
  WindowEvent e;
  e.kind = WindowEvent::Kind::Destroyed;
  for (auto& h : handlers) h(e);
  // Comes last, with no lock held: it drops the app's reference, which may be the last one to this
  // object.
  app_.forget_window(label_);
}

// --------------------------------------------------------------------------
// Facilities

ShellResult<Unit> MemoryTray::create(TrayConfig config) {
  std::lock_guard lock(mutex_);
  // A failed create leaves config_ as it was, so without an earlier success set_menu and
  // set_visible go on failing. A later create replaces the whole configuration, menu included.
  if (auto f = take(fail_create_); !f.empty()) return shell_err(f);
  config_ = std::move(config);
  visible_ = true;
  return Unit{};
}

ShellResult<Unit> MemoryTray::set_menu(std::vector<MenuItem> menu) {
  std::lock_guard lock(mutex_);
  if (!config_) return shell_err("tray icon not created");
  config_->menu = std::move(menu);
  return Unit{};
}

ShellResult<Unit> MemoryTray::set_visible(bool visible) {
  std::lock_guard lock(mutex_);
  if (!config_) return shell_err("tray icon not created");
  visible_ = visible;
  return Unit{};
}

void MemoryTray::on_menu_event(std::function<void(const std::string& id)> handler) {
  std::lock_guard lock(mutex_);
  menu_handler_ = std::move(handler);
}

void MemoryTray::on_tray_event(std::function<void(const TrayEvent&)> handler) {
  std::lock_guard lock(mutex_);
  tray_handler_ = std::move(handler);
}

void MemoryTray::fail_create(std::string message) {
  std::lock_guard lock(mutex_);
  fail_create_ = std::move(message);
}

std::optional<TrayConfig> MemoryTray::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

std::vector<MenuItem> MemoryTray::menu() const {
  std::lock_guard lock(mutex_);
  return config_ ? config_->menu : std::vector<MenuItem>{};
}

void MemoryTray::click_menu_item(const std::string& id) {
  std::function<void(const std::string&)> h;
  {
    std::lock_guard lock(mutex_);
    h = menu_handler_;
  }
  if (h) h(id);
}

void MemoryTray::fire(const TrayEvent& event) {
  std::function<void(const TrayEvent&)> h;
  {
    std::lock_guard lock(mutex_);
    h = tray_handler_;
  }
  if (h) h(event);
}

ShellResult<Unit> MemoryNotifier::show(std::string title, std::string body) {
  std::lock_guard lock(mutex_);
  if (auto f = take(fail_); !f.empty()) return shell_err(f);
  shown_.push_back({std::move(title), std::move(body)});
  return Unit{};
}

std::vector<Notification> MemoryNotifier::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void MemoryNotifier::fail_with(std::string message) {
  std::lock_guard lock(mutex_);
  fail_ = std::move(message);
}

ShellResult<bool> MemoryAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  if (auto f = take(fail_query_); !f.empty()) return shell_err(f);
  return enabled_;
}

ShellResult<Unit> MemoryAutostart::enable() {
  std::lock_guard lock(mutex_);
  if (auto f = take(fail_change_); !f.empty()) return shell_err(f);
  enabled_ = true;
  // Counts successful calls, even when the state was already so: two enable() calls add 2.
  // set_enabled does not count, so a starting state can be set up unnoticed. enable and disable
  // share one planned failure.
  ++changes_;
  return Unit{};
}

ShellResult<Unit> MemoryAutostart::disable() {
  std::lock_guard lock(mutex_);
  if (auto f = take(fail_change_); !f.empty()) return shell_err(f);
  enabled_ = false;
  ++changes_;
  return Unit{};
}

bool MemoryAutostart::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
void MemoryAutostart::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}
int MemoryAutostart::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}
void MemoryAutostart::fail_query(std::string m) {
  std::lock_guard lock(mutex_);
  fail_query_ = std::move(m);
}
void MemoryAutostart::fail_change(std::string m) {
  std::lock_guard lock(mutex_);
  fail_change_ = std::move(m);
}

ShellResult<Unit> MemoryClipboard::write_text(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  return Unit{};
}

ShellResult<std::optional<std::string>> MemoryClipboard::read_text() {
  std::lock_guard lock(mutex_);
  return text_;
}

ShellResult<Unit> MemoryOpener::open_url(std::string url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(std::move(url));
  return Unit{};
}

ShellResult<Unit> MemoryOpener::open_path(std::string path) {
  std::lock_guard lock(mutex_);
  opened_.push_back(std::move(path));
  return Unit{};
}

std::vector<std::string> MemoryOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

OsInfo MemorySystem::os_info() { return {"linux", "6.1.0", "x86_64", "unix", "memory", "en-US"}; }

ShellResult<MemoryInfo> MemorySystem::memory() {
  std::lock_guard lock(mutex_);
  return memory_;
}

ShellResult<CommandOutput> MemorySystem::run_command(std::string program,
                                                     std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  // Recorded as one list with the program first: "ls" with {"-l"} is kept as {"ls", "-l"}. The
  // program is not run; the output set beforehand is returned, be it a result or an error.
  std::vector<std::string> call{std::move(program)};
  call.insert(call.end(), args.begin(), args.end());
  commands_.push_back(std::move(call));
  return output_;
}

void MemorySystem::set_memory(MemoryInfo info) {
  std::lock_guard lock(mutex_);
  memory_ = info;
}
void MemorySystem::set_command_output(ShellResult<CommandOutput> output) {
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
}
std::vector<std::vector<std::string>> MemorySystem::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

// --------------------------------------------------------------------------
// MemoryApp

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

void MemoryApp::set_setup_hook(SetupHook hook) {
  std::lock_guard lock(mutex_);
  setup_hook_ = std::move(hook);
}

int MemoryApp::run(std::vector<std::string> /*argv*/) {
  SetupHook hook;
  {
    std::lock_guard lock(mutex_);
    // Until now the main thread was the one that built the object; from here it is the one that
    // runs the loop.
    main_thread_ = std::this_thread::get_id();
    // Set before the windows and the hook, so functions posted from the hook are queued for the
    // loop below and not run on the spot.
    running_ = true;
    hook = setup_hook_;
  }
  for (const auto& config : window_table_) {
    // Made before the hook, so that the hook finds them by label. A window that fails to open does
    // not stop the start.
    if (config.create) (void)create_window(config);
  }
  if (hook) {
    auto r = hook();
    if (!r) {
      std::lock_guard lock(mutex_);
      setup_error_ = r.error();
      // A failed hook ends the run without entering the loop: functions posted so far stay in the
      // queue, and 1 replaces a code that exit may have set.
      exit_code_ = 1;
      running_ = false;
      cv_.notify_all();
      return 1;
    }
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return exit_code_.has_value() || !posted_.empty(); });
    // Posted work goes before the exit code: with A posted and then exit(3), A still runs and run
    // returns 3. The lock is dropped around fn so that it can post, emit or exit itself.
    if (!posted_.empty()) {
      auto fn = std::move(posted_.front());
      posted_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
      continue;
    }
    break;
  }
  running_ = false;
  return *exit_code_;
}

void MemoryApp::exit(int code) {
  std::lock_guard lock(mutex_);
  // The first code stays: exit(3) and then exit(0) end the run with 3. Called before run, it makes
  // the loop end as soon as the queue is empty.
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
  if (auto f = take(fail_create_window_); !f.empty()) return shell_err(f);
  // Check and insertion share one lock, so two threads cannot both add a label. A label is free
  // again once forget_window has removed its window.
  for (auto& w : windows_) {
    if (w->label() == config.label) {
      return shell_err("a window with the label `" + config.label + "` already exists");
    }
  }
  auto w = std::make_shared<MemoryWindow>(*this, std::move(config));
  windows_.push_back(w);
  return WindowPtr(w);
}

WindowPtr MemoryApp::get_window(const std::string& label) { return memory_window(label); }

std::shared_ptr<MemoryWindow> MemoryApp::memory_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  for (auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

std::vector<WindowPtr> MemoryApp::windows() {
  std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

void MemoryApp::forget_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

ShellResult<std::optional<Monitor>> MemoryApp::primary_monitor() {
  std::lock_guard lock(mutex_);
  return primary_;
}

ShellResult<std::vector<Monitor>> MemoryApp::available_monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

void MemoryApp::set_primary_monitor(ShellResult<std::optional<Monitor>> monitor) {
  std::lock_guard lock(mutex_);
  primary_ = std::move(monitor);
}

void MemoryApp::set_monitors(ShellResult<std::vector<Monitor>> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

void MemoryApp::fail_next_create_window(std::string message) {
  std::lock_guard lock(mutex_);
  fail_create_window_ = std::move(message);
}

// Lists the windows that an event reaches: those with a bridge that show an app page, narrowed to
// one label if given. The caller holds the app's mutex_; config() then takes each window's.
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
  if (!is_valid_event_name(event)) return shell_err("invalid event name `" + event + "`");
  std::lock_guard lock(mutex_);
  // The receivers are fixed at this moment, so a window opened later is not listed. Handlers from
  // listen() are not called: they belong to page_emit.
  note_emitted({"*", event, payload, bridge_windows(std::nullopt)});
  return Unit{};
}

ShellResult<Unit> MemoryApp::emit_to(const std::string& label, const std::string& event,
                                     const std::string& payload) {
  if (!is_valid_event_name(event)) return shell_err("invalid event name `" + event + "`");
  std::lock_guard lock(mutex_);
  // An unknown label or a window without a bridge gives an empty receiver list, not an error.
  note_emitted({label, event, payload, bridge_windows(label)});
  return Unit{};
}

void MemoryApp::note_emitted(EmittedEvent e) {
  // Called with mutex_ held; the signal wakes wait_for_event to count again.
  emitted_.push_back(std::move(e));
  cv_.notify_all();
}

std::uint64_t MemoryApp::listen(const std::string& event, PageEventHandler handler) {
  std::lock_guard lock(mutex_);
  auto id = next_listener_++;
  listeners_[id] = {event, std::move(handler)};
  return id;
}

void MemoryApp::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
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
  // Counts what has been emitted since the last clear_emitted, so events from before the call
  // count too: with two already there, a wait for 2 returns true at once. A timeout gives false.
  return cv_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(emitted_.begin(), emitted_.end(), [&](auto& e) {
             return e.event == event;
           })) >= count;
  });
}

InvokeOutcome MemoryApp::invoke(const std::string& window_label, const std::string& command,
                                nlohmann::json args, std::chrono::milliseconds timeout) {
  // Shared with the reply, since a handler may answer from another thread after this call has
  // timed out and returned.
  auto answer = std::make_shared<std::promise<std::pair<bool, nlohmann::json>>>();
  auto future = answer->get_future();
  InvokeReply reply(command, [answer](bool ok, nlohmann::json value) {
    answer->set_value({ok, std::move(value)});
  });
  InvokeHandler handler;
  bool has_bridge = false;
  {
    std::lock_guard lock(mutex_);
    handler = invoke_handler_;
    for (auto& w : windows_) {
      if (w->label() != window_label) continue;
      auto c = w->config();
      has_bridge = c.bridge && c.url.kind == WindowUrl::Kind::App;
    }
  }
  // An unknown label ends here too, as has_bridge then stays false.
  if (!has_bridge) {
    reply.reject(nlohmann::json("no command bridge in window `" + window_label + "`"));
  } else if (!handler || !handler(Invocation{window_label, command, std::move(args), reply})) {
    reply.reject(nlohmann::json("command " + command + " not found"));
  }
  reply = InvokeReply(command, nullptr);  // keep only the handler's copies alive
  // An empty outcome means no answer came in time; below, the first field says that one came, and
  // the second tells success from rejection.
  if (future.wait_for(timeout) != std::future_status::ready) return {};
  auto [ok, value] = future.get();
  return {true, ok, std::move(value)};
}

void MemoryApp::page_emit(const std::string& window_label, const std::string& event,
                          const std::string& payload) {
  std::vector<PageEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, l] : listeners_) {
      if (l.first == event) handlers.push_back(l.second);
    }
  }
  // Runs on the caller's thread with the lock released; a listener removed by an earlier one in
  // this round still gets the event.
  for (auto& h : handlers) h(payload, window_label);
}

void MemoryApp::second_instance(std::vector<std::string> args, std::string cwd) {
  SecondInstanceHandler h;
  {
    std::lock_guard lock(mutex_);
    h = second_instance_handler_;
  }
  if (h) h(std::move(args), std::move(cwd));
}

std::optional<std::string> MemoryApp::setup_error() const {
  std::lock_guard lock(mutex_);
  return setup_error_;
}

std::optional<int> MemoryApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool MemoryApp::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace vx::shell::memory
