/*
 * Declares one class with two faces: the program drives it as a Window, and the test inspects and
 * steers it as WindowTestControls. Both work on the same fields under one mutex, so a change made
 * through one side shows at once on the other. Destruction is a flag and not the end of the
 * object, so a test can still read state from a destroyed window, while the program's operations
 * return errors.
 */
#pragma once
// A window of the in-memory shell: it keeps its configuration, size,
// position, visibility and focus, and runs no page.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"
#include "support/doubles/shell_test_controls.hpp"

namespace vx::shell::memory {

// A forward declaration is enough, because the class only keeps a reference to the app.
class MemoryApp;

class MemoryWindow : public Window, public WindowTestControls {
 public:
  MemoryWindow(MemoryApp& app, WindowConfig config);

  const std::string& label() const override { return label_; }
  ShellResult<Unit> show() override;
  ShellResult<Unit> hide() override;
  ShellResult<Unit> set_focus() override;
  ShellResult<Unit> close() override;
  ShellResult<Unit> destroy() override;
  ShellResult<Unit> minimize() override;
  ShellResult<Unit> maximize() override;
  ShellResult<Unit> unmaximize() override;
  ShellResult<Unit> start_dragging() override;
  ShellResult<Unit> set_minimizable(bool minimizable) override;
  ShellResult<Unit> set_title(std::string title) override;
  ShellResult<Unit> set_always_on_top(bool on_top) override;
  ShellResult<Unit> clear_effects() override;
  ShellResult<bool> is_visible() override;
  ShellResult<bool> is_maximized() override;
  ShellResult<bool> is_focused() override;
  ShellResult<WindowFlags> flags() override;
  ShellResult<Unit> set_size(LogicalSize size) override;
  ShellResult<Unit> set_min_size(std::optional<LogicalSize> size) override;
  ShellResult<Unit> set_position(PhysicalPosition position) override;
  ShellResult<PhysicalSize> inner_size() override;
  ShellResult<PhysicalSize> outer_size() override;
  ShellResult<PhysicalPosition> outer_position() override;
  ShellResult<PhysicalPosition> inner_position() override;
  ShellResult<double> scale_factor() override;
  ShellResult<std::optional<Monitor>> current_monitor() override;
  std::uint64_t on_event(WindowEventHandler handler) override;
  void remove_event_handler(std::uint64_t id) override;
  ShellResult<Unit> eval(std::string script) override;
  ShellResult<nlohmann::json> eval_with_result(std::string script) override;
  ShellResult<std::string> url() override;
  ShellResult<Unit> release_page() override;

  // WindowTestControls
  WindowConfig config() const override;
  bool visible() const override;
  bool focused() const override;
  bool destroyed() const override;
  bool page_released() const override;
  std::optional<PhysicalPosition> position() const override;
  LogicalSize logical_size() const override;
  std::optional<LogicalSize> min_size() const override;
  std::size_t handler_count() const override;
  std::vector<std::string> evaluated_scripts() const override;
  void set_scale(double scale) override;
  void fail_hide(std::string message) override;
  void fail_show(std::string message) override;
  void fail_focus(std::string message) override;
  void fail_outer_size(std::string message) override;
  bool fire(WindowEvent event) override;
  void fire_resized(std::uint32_t width, std::uint32_t height) override;
  bool request_close() override;
  bool minimized() const override;
  int drags() const override;

 private:
  ShellResult<Unit> live() const;
  void mark_destroyed();
  std::optional<Monitor> monitor_now();
  PhysicalSize outer_locked() const;

  // Not owned: the app must outlive each use of the window that asks for monitors or destroys it.
  MemoryApp& app_;
  // Const, so label() can return a reference without taking the lock.
  const std::string label_;
  // Must be released before calling handlers or the app, which may call back into this window.
  mutable std::mutex mutex_;
  // Title, minimizable and always-on-top are updated here. Visibility, focus, size and position
  // change in their own fields, so config() keeps their starting values.
  WindowConfig config_;
  bool visible_;
  bool focused_ = false;
  // Only a flag; maximizing does not change size_ or position_.
  bool maximized_ = false;
  bool minimized_ = false;
  int drags_ = 0;
  bool destroyed_ = false;
  bool page_released_ = false;
  double scale_ = 1.0;
  // Size is in logical units and position in physical ones, so scale_ must be applied before the
  // two are combined.
  LogicalSize size_;
  std::optional<LogicalSize> min_size_;
  std::optional<PhysicalPosition> position_;
  std::uint64_t next_handler_ = 1;
  // Ordered by id, so handlers are called in the order they were registered.
  std::map<std::uint64_t, WindowEventHandler> handlers_;
  std::vector<std::string> scripts_;
  std::string fail_hide_, fail_show_, fail_focus_, fail_outer_size_;
};

// Takes a one-shot failure: an empty text means the call succeeds.
std::string take_failure(std::string& slot);

}  // namespace vx::shell::memory
