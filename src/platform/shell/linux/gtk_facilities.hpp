// Tray (AppIndicator), notifications (libnotify), clipboard and opener.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/shell/linux/main_thread.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/shell_report.hpp"

namespace vx::shell::linux_shell {

class IndicatorTray : public Tray {
 public:
  IndicatorTray(MainThread& main, std::string app_id, std::vector<unsigned char> default_icon,
                Reporter report);
  ~IndicatorTray() override;

  bool available() const override;
  ShellResult<Unit> create(TrayConfig config) override;
  ShellResult<Unit> set_menu(std::vector<MenuItem> menu) override;
  ShellResult<Unit> set_visible(bool visible) override;
  ShellResult<Unit> set_title(std::optional<std::string> title) override;
  ShellResult<Unit> set_tooltip(std::optional<std::string> tooltip) override;
  void on_menu_event(std::function<void(const std::string& id)> handler) override;
  void on_tray_event(std::function<void(const TrayEvent&)> handler) override;

  // Main thread, as the loop starts: whether a tray host is there is read
  // now and then followed on the session bus, which available() answers.
  void follow_host();
  // Main thread, once the loop has ended.
  void stop_following_host();

  // Removes the private folder the icon was written to. The program ends
  // without running destructors, so the end of the run calls this itself.
  void remove_icon_files();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class LibnotifyNotifier : public Notifier {
 public:
  LibnotifyNotifier(std::string app_name, Reporter report);
  ~LibnotifyNotifier() override;
  bool available() const override;
  ShellResult<Unit> show(std::string title, std::string body) override;

 private:
  bool initialised_ = false;
  bool logged_failure_ = false;
  Reporter report_;
};

class GtkClipboardAccess : public Clipboard {
 public:
  explicit GtkClipboardAccess(MainThread& main) : main_(main) {}
  bool available() const override;
  ShellResult<Unit> write_text(std::string text) override;
  ShellResult<std::optional<std::string>> read_text() override;

 private:
  MainThread& main_;
};

class GioOpener : public Opener {
 public:
  bool available() const override { return true; }
  ShellResult<Unit> open_url(std::string url) override;
  ShellResult<Unit> open_path(std::string path) override;
};

}  // namespace vx::shell::linux_shell
