#pragma once
// The in-memory shell's facilities: tray, notifications, start at login,
// clipboard, opener and system. Each keeps what it was asked and can be told
// to fail its next call.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace vx::shell::memory {

struct Notification {
  std::string title;
  std::string body;
};

class MemoryTray : public Tray {
 public:
  bool available() const override { return available_; }
  ShellResult<Unit> create(TrayConfig config) override;
  ShellResult<Unit> set_menu(std::vector<MenuItem> menu) override;
  ShellResult<Unit> set_visible(bool visible) override;
  ShellResult<Unit> set_title(std::optional<std::string> title) override;
  ShellResult<Unit> set_tooltip(std::optional<std::string> tooltip) override;
  void on_menu_event(std::function<void(const std::string& id)> handler) override;
  void on_tray_event(std::function<void(const TrayEvent&)> handler) override;

  // Test side.
  bool visible() const;
  std::optional<std::string> title() const;
  void set_available(bool available) { available_ = available; }
  void fail_create(std::string message);
  std::optional<TrayConfig> config() const;
  std::vector<MenuItem> menu() const;
  void click_menu_item(const std::string& id);
  void fire(const TrayEvent& event);

 private:
  mutable std::mutex mutex_;
  bool available_ = true;
  std::string fail_create_;
  // Optional, so that a tray without a configuration can be told apart from one created with
  // default values.
  std::optional<TrayConfig> config_;
  bool visible_ = false;
  std::optional<std::string> title_;
  std::function<void(const std::string&)> menu_handler_;
  std::function<void(const TrayEvent&)> tray_handler_;
};

class MemoryNotifier : public Notifier {
 public:
  // Fixed at true; of these doubles only the tray has a switch for reporting itself unavailable.
  bool available() const override { return true; }
  ShellResult<Unit> show(std::string title, std::string body) override;
  std::vector<Notification> shown() const;
  void fail_with(std::string message);

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
  std::string fail_;
};

class MemoryAutostart : public Autostart {
 public:
  bool available() const override { return true; }
  ShellResult<bool> is_enabled() override;
  ShellResult<Unit> enable() override;
  ShellResult<Unit> disable() override;

  // Test side.
  bool enabled() const;
  void set_enabled(bool enabled);
  int changes() const;  // successful enable/disable calls
  void fail_query(std::string message);
  void fail_change(std::string message);

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  // Counted apart from the flag, because enabling and then disabling leaves enabled_ false as at
  // the start, while the count has reached 2.
  int changes_ = 0;
  // Two texts, so a test can make the query fail without touching the changes, and the other way
  // round.
  std::string fail_query_, fail_change_;
};

class MemoryClipboard : public Clipboard {
 public:
  bool available() const override { return true; }
  ShellResult<Unit> write_text(std::string text) override;
  ShellResult<std::optional<std::string>> read_text() override;

 private:
  mutable std::mutex mutex_;
  // No value means no text at all, which differs from an empty string.
  std::optional<std::string> text_;
};

class MemoryOpener : public Opener {
 public:
  bool available() const override { return true; }
  ShellResult<Unit> open_url(std::string url) override;
  ShellResult<Unit> open_path(std::string path) override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

class MemorySystem : public System {
 public:
  OsInfo os_info() override;
  ShellResult<MemoryInfo> memory() override;
  ShellResult<CommandOutput> run_command(std::string program,
                                         std::vector<std::string> args) override;

  // Test side.
  void set_memory(MemoryInfo info);
  void set_command_output(ShellResult<CommandOutput> output);
  std::vector<std::vector<std::string>> commands() const;  // program then args

 private:
  mutable std::mutex mutex_;
  // 16ull << 30 is 17179869184 and 6ull << 30 is 6442450944. The ull suffix is needed because
  // either shift would overflow a 32-bit int.
  MemoryInfo memory_{16ull << 30, 6ull << 30};
  // Holds a whole result and not just an output, so a test can preset an error through the same
  // setter.
  ShellResult<CommandOutput> output_ = CommandOutput{0, "", ""};
  std::vector<std::vector<std::string>> commands_;
};

}  // namespace vx::shell::memory
