#pragma once
// An in-memory shell for tests of the layers above it: no display, no main
// loop of its own. It keeps every window (config, size, position, visibility,
// focus), every emitted event, notification, tray menu and autostart change,
// lets a test fire window, tray, menu, page and second-instance events, and
// lets it call a command as if from a page of a given window.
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

namespace vx::shell::memory {

class MemoryApp;

struct EmittedEvent {
  std::string target;  // a window label, or "*" for every window
  std::string event;
  std::string payload;
  std::vector<std::string> recipients;  // labels of the windows that got it
};

struct Notification {
  std::string title;
  std::string body;
};

struct InvokeOutcome {
  bool answered = false;  // false: no answer within the wait
  bool ok = false;
  nlohmann::json value;
};

class MemoryWindow : public Window {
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
  ShellResult<Unit> set_title(std::string title) override;
  ShellResult<Unit> set_always_on_top(bool on_top) override;
  ShellResult<Unit> clear_effects() override;
  ShellResult<bool> is_visible() override;
  ShellResult<bool> is_maximized() override;
  ShellResult<bool> is_focused() override;
  ShellResult<Unit> set_size(LogicalSize size) override;
  ShellResult<Unit> set_min_size(std::optional<LogicalSize> size) override;
  ShellResult<Unit> set_position(PhysicalPosition position) override;
  ShellResult<PhysicalSize> inner_size() override;
  ShellResult<PhysicalSize> outer_size() override;
  ShellResult<PhysicalPosition> outer_position() override;
  ShellResult<double> scale_factor() override;
  ShellResult<std::optional<Monitor>> current_monitor() override;
  std::uint64_t on_event(WindowEventHandler handler) override;
  void remove_event_handler(std::uint64_t id) override;
  ShellResult<Unit> eval(std::string script) override;
  ShellResult<nlohmann::json> eval_with_result(std::string script) override;
  ShellResult<std::string> url() override;

  // Test side.
  WindowConfig config() const;
  bool visible() const;
  bool focused() const;
  bool destroyed() const;
  std::optional<PhysicalPosition> position() const;
  LogicalSize logical_size() const;
  std::optional<LogicalSize> min_size() const;
  std::size_t handler_count() const;
  std::vector<std::string> evaluated_scripts() const;
  void set_scale(double scale);
  // Next calls of these operations fail with the message (empty: succeed).
  void fail_hide(std::string message);
  void fail_show(std::string message);
  void fail_focus(std::string message);
  void fail_outer_size(std::string message);
  // Delivers an event to the window's handlers as the shell would. A close
  // request that no handler prevents destroys the window. Gives whether the
  // close was prevented (for CloseRequested).
  bool fire(WindowEvent event);
  void fire_resized(std::uint32_t width, std::uint32_t height);
  bool request_close();

 private:
  ShellResult<Unit> live() const;
  void mark_destroyed();

  MemoryApp& app_;
  const std::string label_;
  mutable std::mutex mutex_;
  WindowConfig config_;
  bool visible_;
  bool focused_ = false;
  bool maximized_ = false;
  bool destroyed_ = false;
  double scale_ = 1.0;
  LogicalSize size_;
  std::optional<LogicalSize> min_size_;
  std::optional<PhysicalPosition> position_;
  std::uint64_t next_handler_ = 1;
  std::map<std::uint64_t, WindowEventHandler> handlers_;
  std::vector<std::string> scripts_;
  std::string fail_hide_, fail_show_, fail_focus_, fail_outer_size_;
};

class MemoryTray : public Tray {
 public:
  bool available() const override { return available_; }
  ShellResult<Unit> create(TrayConfig config) override;
  ShellResult<Unit> set_menu(std::vector<MenuItem> menu) override;
  ShellResult<Unit> set_visible(bool visible) override;
  void on_menu_event(std::function<void(const std::string& id)> handler) override;
  void on_tray_event(std::function<void(const TrayEvent&)> handler) override;

  // Test side.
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
  std::optional<TrayConfig> config_;
  bool visible_ = false;
  std::function<void(const std::string&)> menu_handler_;
  std::function<void(const TrayEvent&)> tray_handler_;
};

class MemoryNotifier : public Notifier {
 public:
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
  int changes_ = 0;
  std::string fail_query_, fail_change_;
};

class MemoryClipboard : public Clipboard {
 public:
  bool available() const override { return true; }
  ShellResult<Unit> write_text(std::string text) override;
  ShellResult<std::optional<std::string>> read_text() override;

 private:
  mutable std::mutex mutex_;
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
  MemoryInfo memory_{16ull << 30, 6ull << 30};
  ShellResult<CommandOutput> output_ = CommandOutput{0, "", ""};
  std::vector<std::vector<std::string>> commands_;
};

class MemoryApp : public App, public std::enable_shared_from_this<MemoryApp> {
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

  // Test side.
  MemoryTray& memory_tray() { return tray_; }
  MemoryNotifier& memory_notifier() { return notifier_; }
  MemoryAutostart& memory_autostart() { return autostart_; }
  MemorySystem& memory_system() { return system_; }
  MemoryOpener& memory_opener() { return opener_; }
  std::shared_ptr<MemoryWindow> memory_window(const std::string& label);

  void set_primary_monitor(ShellResult<std::optional<Monitor>> monitor);
  void set_monitors(ShellResult<std::vector<Monitor>> monitors);
  void fail_next_create_window(std::string message);

  std::vector<EmittedEvent> emitted() const;
  std::vector<EmittedEvent> emitted(const std::string& event) const;
  void clear_emitted();
  // Waits until an event of that name has been emitted count times.
  bool wait_for_event(const std::string& event, std::size_t count,
                      std::chrono::milliseconds timeout);

  // Calls a command as a page of the window would; waits for the answer.
  InvokeOutcome invoke(const std::string& window_label, const std::string& command,
                       nlohmann::json args = nlohmann::json::object(),
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // A page of the window emits an event to the native listeners.
  void page_emit(const std::string& window_label, const std::string& event,
                 const std::string& payload);
  // A second start of the program hands over its arguments and folder.
  void second_instance(std::vector<std::string> args, std::string cwd);
  // The setup hook's error text when run() ended because of it.
  std::optional<std::string> setup_error() const;
  std::optional<int> exit_code() const;
  bool running() const;

 private:
  friend class MemoryWindow;
  void forget_window(const std::string& label);
  void note_emitted(EmittedEvent e);
  std::vector<std::string> bridge_windows(const std::optional<std::string>& only);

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
