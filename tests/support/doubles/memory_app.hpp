#pragma once
// An in-memory shell for tests of the layers above it: no display, no main
// loop of its own. It keeps every window, every emitted event, notification,
// tray menu and autostart change; through ShellTestControls a test fires
// window, tray, menu, page and second-instance events and calls commands as
// a page of a given window. It refuses what the Linux shell refuses, in the
// same words, and ends a failed set-up with the same exit code.
//
// Every operation runs at once on the calling thread under one lock; handlers
// are called with the lock released, so they may call back into the shell.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/shell.hpp"
#include "support/doubles/memory_facilities.hpp"
#include "support/doubles/memory_window.hpp"
#include "support/doubles/shell_test_controls.hpp"

namespace vx::shell::memory {

class MemoryApp : public App,
                  public ShellTestControls,
                  public std::enable_shared_from_this<MemoryApp> {
 public:
  explicit MemoryApp(std::vector<WindowConfig> window_table = {}, AppInfo info = {});

  const AppInfo& info() const override { return info_; }
  const std::vector<WindowConfig>& window_configs() const override { return window_table_; }
  void set_invoke_handler(InvokeHandler handler) override;
  void set_second_instance_handler(SecondInstanceHandler handler) override;
  void set_setup_hook(SetupHook hook) override;
  int run(std::vector<std::string> argv) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  ShellResult<WindowPtr> create_window(WindowConfig config) override;
  WindowPtr get_window(const std::string& label) override;
  std::vector<WindowPtr> windows() override;
  ShellResult<std::optional<Monitor>> primary_monitor() override;
  ShellResult<std::vector<Monitor>> available_monitors() override;
  ShellResult<PhysicalPosition> cursor_position() override;
  std::string shell_version() const override { return "memory shell"; }
  ShellResult<Unit> emit_from_page(const std::string& window_label, const std::string& event,
                                   const std::string& payload) override;
  ShellResult<Unit> emit(const std::string& event, const std::string& payload) override;
  ShellResult<Unit> emit_to(const std::string& label, const std::string& event,
                            const std::string& payload) override;
  std::uint64_t listen(const std::string& event, PageEventHandler handler) override;
  void unlisten(std::uint64_t id) override;
  Tray& tray() override { return tray_; }
  Notifier& notifier() override { return notifier_; }
  Autostart& autostart() override { return autostart_; }
  Clipboard& clipboard() override { return clipboard_; }
  Opener& opener() override { return opener_; }
  System& system() override { return system_; }

  // The facilities' own test sides.
  MemoryTray& memory_tray() { return tray_; }
  MemoryNotifier& memory_notifier() { return notifier_; }
  MemoryAutostart& memory_autostart() { return autostart_; }
  MemorySystem& memory_system() { return system_; }
  MemoryOpener& memory_opener() { return opener_; }

  // ShellTestControls
  InvokeOutcome invoke(const std::string& window_label, const std::string& command,
                       nlohmann::json args = nlohmann::json::object(),
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) override;
  InvokeOutcome page_emit(const std::string& window_label, const std::string& event,
                          const std::string& payload) override;
  void second_instance(std::vector<std::string> args, std::string cwd) override;
  std::vector<EmittedEvent> emitted() const override;
  std::vector<EmittedEvent> emitted(const std::string& event) const override;
  void clear_emitted() override;
  bool wait_for_event(const std::string& event, std::size_t count,
                      std::chrono::milliseconds timeout) override;
  std::shared_ptr<MemoryWindow> memory_window(const std::string& label) override;
  void set_primary_monitor(ShellResult<std::optional<Monitor>> monitor) override;
  void set_monitors(ShellResult<std::vector<Monitor>> monitors) override;
  void fail_next_create_window(std::string message) override;
  void set_cursor_position(PhysicalPosition position) override;
  std::optional<std::string> setup_error() const override;
  std::optional<int> exit_code() const override;
  bool running() const override;

 private:
  friend class MemoryWindow;
  void forget_window(const std::string& label);
  // The monitor a window at that position is on (none: a new window's).
  std::optional<Monitor> monitor_for(std::optional<PhysicalPosition> at);
  std::optional<Monitor> monitor_for_locked(std::optional<PhysicalPosition> at) const;
  void note_emitted(EmittedEvent e);
  std::vector<std::string> bridge_windows(const std::optional<std::string>& only);
  bool has_bridge(const std::string& label);

  const AppInfo info_;
  const std::vector<WindowConfig> window_table_;
  MemoryTray tray_;
  MemoryNotifier notifier_;
  MemoryAutostart autostart_;
  MemoryClipboard clipboard_;
  MemoryOpener opener_;
  MemorySystem system_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  InvokeHandler invoke_handler_;
  SecondInstanceHandler second_instance_handler_;
  SetupHook setup_hook_;
  std::vector<std::shared_ptr<MemoryWindow>> windows_;  // creation order
  ShellResult<std::optional<Monitor>> primary_ = std::optional<Monitor>{};
  ShellResult<std::vector<Monitor>> monitors_ = std::vector<Monitor>{};
  std::string fail_create_window_;
  PhysicalPosition cursor_;
  std::vector<EmittedEvent> emitted_;
  std::uint64_t next_listener_ = 1;
  std::map<std::uint64_t, std::pair<std::string, PageEventHandler>> listeners_;
  std::deque<std::function<void()>> posted_;
  std::optional<std::string> setup_error_;
  std::optional<int> exit_code_;
  bool running_ = false;
  std::thread::id main_thread_;
};

}  // namespace vx::shell::memory
