// The Linux shell's application object and the state of each window, shared
// by the files that make up the shell (lifecycle, windows, views, bridge,
// events, automation). Main-thread state unless a member says otherwise.
#pragma once
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/asset_store.hpp"
#include "platform/shell/linux/gtk_facilities.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "platform/shell/linux/linux_system.hpp"
#include "platform/shell/linux/main_thread.hpp"
#include "platform/shell/linux/xdg_autostart.hpp"

namespace vx::shell::linux_shell {

inline const ShellError kNotRunning{"the shell is not running"};
inline const ShellError kNoWindow{"window not found"};
inline const ShellError kNoPage{"the window's page has been released"};

class LinuxApp;

// One window and its web view; GTK signal handlers get a pointer to it.
struct WinState {
  std::uint64_t id = 0;
  std::string label;
  WindowConfig config;
  LinuxApp* app = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* ucm = nullptr;
  bool destroyed = false;
  bool shown_once = false;
  PhysicalSize last_size;
  PhysicalPosition last_position;
  // A logical inner size asked for that the window has not yet been
  // configured to: its frame is going to have that size.
  std::optional<std::pair<int, int>> size_asked;
  // The last button press in the view: a move drag starts from it, as the
  // window manager expects of a drag that a press began.
  struct Press {
    guint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  };
  std::optional<Press> last_press;
  std::map<std::uint64_t, WindowEventHandler> handlers;
  // The handle every lookup gives out; released with the state.
  WindowPtr handle;
};

class LinuxApp : public App, public std::enable_shared_from_this<LinuxApp> {
 public:
  explicit LinuxApp(LinuxAppOptions options);
  ~LinuxApp() override;

  const AppInfo& info() const override { return options_.info; }
  const std::vector<WindowConfig>& window_configs() const override { return options_.windows; }

  void set_invoke_handler(InvokeHandler handler) override { invoke_handler_ = std::move(handler); }
  void set_second_instance_handler(SecondInstanceHandler handler) override {
    second_instance_ = std::move(handler);
  }
  void set_setup_hook(SetupHook hook) override { setup_ = std::move(hook); }

  int run(std::vector<std::string> argv) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override { MainThread::post(std::move(fn)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    // A main-loop timer: the loop keeps painting and answering meanwhile.
    auto* heap = new std::function<void()>(std::move(fn));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  bool is_main_thread() const override { return main_.is_main(); }

  ShellResult<WindowPtr> create_window(WindowConfig config) override;
  WindowPtr get_window(const std::string& label) override;
  std::vector<WindowPtr> windows() override;

  ShellResult<std::optional<Monitor>> primary_monitor() override;
  ShellResult<std::vector<Monitor>> available_monitors() override;
  ShellResult<PhysicalPosition> cursor_position() override;  // monitors.cpp
  std::string shell_version() const override;                // web_view_builder.cpp

  ShellResult<Unit> emit_from_page(const std::string& window_label, const std::string& event,
                                   const std::string& payload) override;  // page_events.cpp
  ShellResult<Unit> emit(const std::string& event, const std::string& payload) override {
    return emit_impl(std::nullopt, event, payload);
  }
  ShellResult<Unit> emit_to(const std::string& label, const std::string& event,
                            const std::string& payload) override {
    return emit_impl(label, event, payload);
  }
  std::uint64_t listen(const std::string& event, PageEventHandler handler) override;
  void unlisten(std::uint64_t id) override;

  Tray& tray() override { return tray_; }
  Notifier& notifier() override { return notifier_; }
  Autostart& autostart() override { return autostart_; }
  Clipboard& clipboard() override { return clipboard_; }
  Opener& opener() override { return opener_; }
  System& system() override { return system_; }

  // Runs fn(state) of the live window `id` on the main thread.
  template <class T, class F>
  ShellResult<T> with_window(std::uint64_t id, F&& fn) {
    return main_.call<ShellResult<T>>(
        [&]() -> ShellResult<T> {
          auto it = windows_.find(id);
          if (it == windows_.end() || it->second->destroyed) return vx::err(kNoWindow);
          return fn(*it->second);
        },
        vx::err(kNotRunning));
  }

  // Window signals (window_signals.cpp). on_delete also serves close().
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer state);
  static void on_destroy(GtkWidget*, gpointer state);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer state);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer state);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer state);
  static void on_view_close(WebKitWebView*, gpointer state);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* ev, gpointer state);
  // navigation_policy.cpp: windows of our pages load only our pages.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer state);

 private:
  // lifecycle.cpp
  static gint on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self);
  void start_primary();
  // web_view_builder.cpp
  void ensure_web_context();
  WebKitWebView* make_view(WinState& st);
  WebKitWebView* related_view_for(const WinState& st);
  // window_builder.cpp
  ShellResult<WindowPtr> create_on_main(WindowConfig config);
  // linux_app.cpp
  WindowPtr handle_for(WinState& st);
  // window_signals.cpp
  void fire(WinState& st, const WindowEvent& ev);
  // page_events.cpp
  ShellResult<Unit> emit_impl(std::optional<std::string> label, const std::string& event,
                              const std::string& payload);
  void deliver_event(WinState& st, const std::string& event, const std::string& payload);
  void dispatch_page_event(const std::string& event, const std::string& payload,
                           const std::string& from_label);
  // page_bridge.cpp
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer state);
  // automation.cpp
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  LinuxAppOptions options_;
  AssetStore store_;
  MainThread main_;
  IndicatorTray tray_;
  LibnotifyNotifier notifier_;
  XdgAutostart autostart_;
  GtkClipboardAccess clipboard_;
  GioOpener opener_;
  LinuxSystem system_;

  InvokeHandler invoke_handler_;
  SecondInstanceHandler second_instance_;
  SetupHook setup_;

  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  bool automation_ = false;
  bool started_ = false;
  std::atomic<int> exit_code_{0};

  // Main thread only.
  std::map<std::uint64_t, std::unique_ptr<WinState>> windows_;
  std::uint64_t next_window_ = 1;
  std::uint64_t automation_views_ = 0;

  std::mutex listeners_mutex_;
  std::map<std::uint64_t, std::pair<std::string, PageEventHandler>> listeners_;
  std::uint64_t next_listener_ = 1;
};

}  // namespace vx::shell::linux_shell
