// The handle the shell gives out for a window: every operation runs on the
// main thread against the window's state, and fails with "window not found"
// once the window is gone.
#pragma once

#include <memory>
#include <string>

#include "platform/shell/linux/linux_app_state.hpp"

namespace vx::shell::linux_shell {

// Holds no window state itself, only the way to it, so a handle may outlive the window and the
// app. label() answers from the handle's own copy and so still works after the window is gone,
// without going through on().
class LinuxWindow : public Window {
 public:
  LinuxWindow(std::weak_ptr<LinuxApp> app, std::uint64_t id, std::string label)
      : app_(std::move(app)), id_(id), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  ShellResult<Unit> show() override;
  ShellResult<Unit> hide() override;
  ShellResult<Unit> set_focus() override;
  ShellResult<Unit> close() override;
  ShellResult<Unit> destroy() override;
  ShellResult<Unit> minimize() override;
  ShellResult<Unit> maximize() override { return act(&gtk_window_maximize); }
  ShellResult<Unit> unmaximize() override { return act(&gtk_window_unmaximize); }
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
  ShellResult<std::optional<Monitor>> current_monitor() override;  // monitors.cpp

  std::uint64_t on_event(WindowEventHandler handler) override;
  void remove_event_handler(std::uint64_t id) override;

  ShellResult<Unit> eval(std::string script) override;
  ShellResult<nlohmann::json> eval_with_result(std::string body) override;  // script_eval.cpp
  ShellResult<std::string> url() override;
  ShellResult<Unit> release_page() override;

 private:
  // Runs fn with the window's state and returns its result. The locked pointer keeps the app alive
  // for the length of the call; an app that is gone gives the same error as a missing window.
  template <class T, class F>
  ShellResult<T> on(F&& fn) {
    auto app = app_.lock();
    if (!app) return vx::err(kNoWindow);
    return app->with_window<T>(id_, std::forward<F>(fn));
  }
  ShellResult<Unit> act(void (*fn)(GtkWindow*));

  // Weak, so that a handle kept by a handler or a caller does not keep the app alive.
  std::weak_ptr<LinuxApp> app_;
  // The key of the state in LinuxApp, and what with_window looks it up by; the label plays no part
  // in it.
  std::uint64_t id_;
  std::string label_;
};

// The window's size bounds from its configuration, as GTK geometry hints.
void apply_geometry_hints(WinState& s);

}  // namespace vx::shell::linux_shell
