/*
 * Simulates a window by changing fields under its mutex, with no real window or page behind it.
 * Operations first check that the window still exists, then take any planned failure, and only
 * then change state. Events go through fire(), which copies the handlers under the lock and calls
 * them without it. An unprevented close request and destroy() both end in mark_destroyed(), which
 * tells the handlers and then has the app forget the label.
 */
#include "support/doubles/memory_window.hpp"

#include "platform/shell/work_area.hpp"
#include "support/doubles/memory_app.hpp"

namespace vx::shell::memory {

// Swapping with an empty string reads and clears the slot in one step: with "x" in it, the first
// call returns "x" and the second returns an empty text. It does no locking, so callers hold the
// mutex that guards the slot.
std::string take_failure(std::string& slot) {
  std::string out;
  out.swap(slot);
  return out;
}

namespace {

const ShellError kWindowGone{"window not found"};
const ShellError kPageReleased{"the window's page has been released"};

}  // namespace

MemoryWindow::MemoryWindow(MemoryApp& app, WindowConfig config)
    : app_(app),
      label_(config.label),
      config_(config),
      visible_(config.visible),
      focused_(config.visible && config.focus),
      size_{config.width, config.height} {
  // The minimum size counts only when both sides are given; a width without a height is ignored.
  if (config.min_width && config.min_height) {
    min_size_ = LogicalSize{*config.min_width, *config.min_height};
  }
  // A position also needs both coordinates. Otherwise it stays empty, which later code treats as
  // not placed. The cast drops any fraction, so 10.7 would become 10.
  if (config.x && config.y) {
    position_ = PhysicalPosition{static_cast<std::int32_t>(*config.x),
                                 static_cast<std::int32_t>(*config.y)};
  }
}

// Reads destroyed_ without locking, so the caller must already hold mutex_. Locking here would
// deadlock, as the mutex is not recursive.
ShellResult<Unit> MemoryWindow::live() const {
  if (destroyed_) return vx::err(kWindowGone);
  return Unit{};
}

ShellResult<Unit> MemoryWindow::show() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  // Checked after live(), so a destroyed window reports that it is gone and does not use up the
  // planned failure. When the failure is taken, visibility and the minimized state stay as they
  // were.
  if (auto f = take_failure(fail_show_); !f.empty()) return shell_err(f);
  visible_ = true;
  minimized_ = false;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::hide() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  if (auto f = take_failure(fail_hide_); !f.empty()) return shell_err(f);
  visible_ = false;
  focused_ = false;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_focus() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  if (auto f = take_failure(fail_focus_); !f.empty()) return shell_err(f);
  focused_ = true;
  return Unit{};
}

// Asks, and does not force: a handler may prevent the close, and the result is still a success.
// The lock ends before request_close() because fire() locks the same mutex.
ShellResult<Unit> MemoryWindow::close() {
  {
    std::lock_guard lock(mutex_);
    if (auto l = live(); !l) return l;
  }
  request_close();
  return Unit{};
}

// Skips the close request, so no handler can prevent it; handlers only hear the Destroyed event.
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
  if (auto l = live(); !l) return l;
  if (!config_.minimizable) return shell_err(kNotMinimizableText);
  // visible_ is left alone, so a minimized window still counts as visible. Only show() clears this
  // flag.
  minimized_ = true;
  focused_ = false;
  return Unit{};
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
  if (auto l = live(); !l) return l;
  ++drags_;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_minimizable(bool minimizable) {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  config_.minimizable = minimizable;
  return Unit{};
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
  // There are no effects to clear, so the liveness check is the whole result.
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

ShellResult<WindowFlags> MemoryWindow::flags() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  WindowFlags f;
  f.visible = visible_;
  f.maximized = maximized_;
  f.minimized = minimized_;
  f.fullscreen = config_.fullscreen;
  f.focused = focused_;
  f.decorated = config_.decorations;
  f.resizable = config_.resizable;
  f.closable = config_.closable;
  f.minimizable = config_.minimizable;
  f.maximizable = config_.maximizable;
  f.always_on_top = config_.always_on_top;
  f.title = config_.title;
  return f;
}

// The window's lock is not held here: the app takes its own.
std::optional<Monitor> MemoryWindow::monitor_now() {
  std::optional<PhysicalPosition> at;
  {
    std::lock_guard lock(mutex_);
    at = position_;
  }
  return app_.monitor_for(at);
}

ShellResult<Unit> MemoryWindow::set_size(LogicalSize size) {
  // Looked up before locking, because monitor_now() takes the same mutex and then calls into the
  // app.
  const auto monitor = monitor_now();
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  // The size must be fitted first, since outer_locked() on the next line computes from the new
  // size_ when the window is moved. Without a monitor the size is taken as given, and a window
  // without a position is not moved.
  size_ = monitor ? fit_to_work_area(size, *monitor) : size;
  if (monitor && position_) position_ = move_into_work_area(*position_, outer_locked(), *monitor);
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_min_size(std::optional<LogicalSize> size) {
  const auto monitor = monitor_now();
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  if (size && monitor) size = fit_to_work_area(*size, *monitor);
  min_size_ = size;
  return Unit{};
}

ShellResult<Unit> MemoryWindow::set_position(PhysicalPosition position) {
  // The monitor is chosen by the requested position and not the current one, so a window can move
  // to another monitor.
  const auto monitor = app_.monitor_for(position);
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  position_ = monitor ? move_into_work_area(position, outer_locked(), *monitor) : position;
  return Unit{};
}

// No frame: the outer size is the inner one.
PhysicalSize MemoryWindow::outer_locked() const {
  // Converts logical to physical size, with mutex_ held by the caller. At scale 1.5, 800 by 600
  // becomes 1200 by 900; the cast drops fractions, so 333 at scale 1.25 gives 416.
  return PhysicalSize{static_cast<std::uint32_t>(size_.width * scale_),
                      static_cast<std::uint32_t>(size_.height * scale_)};
}

ShellResult<PhysicalSize> MemoryWindow::inner_size() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return outer_locked();
}

ShellResult<PhysicalSize> MemoryWindow::outer_size() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  // Only this query takes the planned failure; inner_size() gives the same number without it.
  if (auto f = take_failure(fail_outer_size_); !f.empty()) return shell_err(f);
  return outer_locked();
}

ShellResult<PhysicalPosition> MemoryWindow::outer_position() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  // An unplaced window reports a default position here, while position() still returns no value.
  return position_.value_or(PhysicalPosition{});
}

// No frame: the view starts where the window does.
ShellResult<PhysicalPosition> MemoryWindow::inner_position() { return outer_position(); }

ShellResult<double> MemoryWindow::scale_factor() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  return scale_;
}

ShellResult<std::optional<Monitor>> MemoryWindow::current_monitor() {
  {
    std::lock_guard lock(mutex_);
    if (destroyed_) return vx::err(kWindowGone);
  }
  // Gives the primary monitor wherever the window is, and the lock is released before calling the
  // app.
  return app_.primary_monitor();
}

std::uint64_t MemoryWindow::on_event(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  // Ids count up from 1 and are not reused, so removing an old id cannot hit a newer handler.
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
  // A released page refuses the script before it is recorded, so evaluated_scripts() lists
  // accepted scripts only.
  if (page_released_) return vx::err(kPageReleased);
  scripts_.push_back(std::move(script));
  return Unit{};
}

ShellResult<nlohmann::json> MemoryWindow::eval_with_result(std::string script) {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  if (page_released_) return vx::err(kPageReleased);
  scripts_.push_back(std::move(script));
  // No script runs, so the answer is JSON null whatever the script says.
  return nlohmann::json(nullptr);
}

ShellResult<std::string> MemoryWindow::url() {
  std::lock_guard lock(mutex_);
  if (destroyed_) return vx::err(kWindowGone);
  if (page_released_) return vx::err(kPageReleased);
  return config_.url.value;
}

ShellResult<Unit> MemoryWindow::release_page() {
  std::lock_guard lock(mutex_);
  if (auto l = live(); !l) return l;
  // Nothing sets this back, and releasing again succeeds without effect.
  page_released_ = true;
  return Unit{};
}

bool MemoryWindow::page_released() const {
  std::lock_guard lock(mutex_);
  return page_released_;
}

WindowConfig MemoryWindow::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}
bool MemoryWindow::visible() const {
  std::lock_guard lock(mutex_);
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

bool MemoryWindow::fire(WindowEvent event) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    if (destroyed_) return false;
    // The copy lets handlers add or remove handlers while the event is delivered. Such changes
    // take effect from the next event, so a handler removed midway may still be called once.
    for (auto& [id, h] : handlers_) handlers.push_back(h);
  }
  for (auto& h : handlers) h(event);
  // Decided after all handlers have run, so a prevention does not keep later handlers from hearing
  // the request.
  if (event.kind == WindowEvent::Kind::CloseRequested) {
    if (event.close_prevented()) return true;
    mark_destroyed();
  }
  return event.close_prevented();
}

// Only tells the handlers; size_ keeps its value.
void MemoryWindow::fire_resized(std::uint32_t width, std::uint32_t height) {
  WindowEvent e;
  e.kind = WindowEvent::Kind::Resized;
  e.size = {width, height};
  fire(e);
}

bool MemoryWindow::minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}

int MemoryWindow::drags() const {
  std::lock_guard lock(mutex_);
  return drags_;
}

// True means a handler prevented the close. False covers both a window destroyed by this call and
// one that was already gone.
bool MemoryWindow::request_close() {
  WindowEvent e;
  e.kind = WindowEvent::Kind::CloseRequested;
  return fire(e);
}

void MemoryWindow::mark_destroyed() {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    // Test and set happen under one lock, so if two threads destroy the window, only one delivers
    // Destroyed and tells the app.
    if (destroyed_) return;
    destroyed_ = true;
    visible_ = false;
    focused_ = false;
    for (auto& [id, h] : handlers_) handlers.push_back(h);
  }
  WindowEvent e;
  e.kind = WindowEvent::Kind::Destroyed;
  // destroyed_ is already set here, so a handler that calls show() gets the window-gone error.
  for (auto& h : handlers) h(e);
  // Comes last, after the handlers, and outside the lock.
  app_.forget_window(label_);
}

}  // namespace vx::shell::memory
