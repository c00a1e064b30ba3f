// The Linux shell's application object: what it owns and the window table.
#include "platform/shell/linux/linux_app.hpp"

#include "platform/shell/linux/linux_app_state.hpp"
#include "platform/shell/linux/window_handle.hpp"

// GCC 12 at -O3 warns falsely on results moved through MainThread::call.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vx::shell {

namespace linux_shell {

LinuxApp::LinuxApp(LinuxAppOptions options)
    : options_(std::move(options)),
      store_(options_.assets),
      tray_(main_, options_.info.identifier, options_.icon_png, options_.report),
      notifier_(options_.info.product_name, options_.report),
      autostart_(options_.info.identifier, options_.info.product_name),
      clipboard_(main_) {}

LinuxApp::~LinuxApp() {
  for (auto& [id, st] : windows_) {
    if (!st->destroyed && st->window != nullptr) {
      st->destroyed = true;
      st->handlers.clear();
      gtk_widget_destroy(st->window);
    }
  }
  windows_.clear();
  if (app_ != nullptr) g_object_unref(app_);
  if (settings_ != nullptr) g_object_unref(settings_);
  if (context_ != nullptr) g_object_unref(context_);
}

ShellResult<WindowPtr> LinuxApp::create_window(WindowConfig config) {
  return main_.call<ShellResult<WindowPtr>>([&]() { return create_on_main(std::move(config)); },
                                            vx::err(kNotRunning));
}

// One handle per window for as long as it lives, as callers expect of a
// handle they hold weakly (a window's own event handler does).
WindowPtr LinuxApp::handle_for(WinState& st) {
  if (!st.handle) st.handle = std::make_shared<LinuxWindow>(weak_from_this(), st.id, st.label);
  return st.handle;
}

WindowPtr LinuxApp::get_window(const std::string& label) {
  return main_.call<WindowPtr>(
      [&]() -> WindowPtr {
        for (auto& [id, st] : windows_) {
          if (!st->destroyed && st->label == label) return handle_for(*st);
        }
        return nullptr;
      },
      nullptr);
}

std::vector<WindowPtr> LinuxApp::windows() {
  return main_.call<std::vector<WindowPtr>>(
      [&]() {
        std::vector<WindowPtr> out;
        for (auto& [id, st] : windows_) {
          if (!st->destroyed) out.push_back(handle_for(*st));
        }
        return out;
      },
      {});
}

std::uint64_t LinuxApp::listen(const std::string& event, PageEventHandler handler) {
  std::lock_guard lock(listeners_mutex_);
  std::uint64_t id = next_listener_++;
  listeners_[id] = {event, std::move(handler)};
  return id;
}

void LinuxApp::unlisten(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

}  // namespace linux_shell

AppPtr make_linux_app(LinuxAppOptions options) {
  return std::make_shared<linux_shell::LinuxApp>(std::move(options));
}

}  // namespace vx::shell
