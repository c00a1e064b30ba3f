#include "platform/shell/linux/linux_app.hpp"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>

#include "platform/shell/linux/bridge_script.hpp"
#include "platform/shell/linux/gtk_facilities.hpp"
#include "platform/shell/linux/linux_system.hpp"
#include "platform/shell/linux/main_thread.hpp"
#include "platform/shell/linux/quit_signals.hpp"
#include "platform/shell/linux/window_icons.hpp"
#include "platform/shell/linux/xdg_autostart.hpp"
#include "utils/errors/json_text.hpp"
#include "utils/json_forms/json_value_text.hpp"
#include "utils/logger/write_log_record.hpp"

// GCC 12 at -O3 warns falsely on results moved through MainThread::call.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vx::shell {

std::string app_page_url(const std::string& page) {
  return std::string(kAppOrigin) + asset_key_for_path(page);
}

namespace linux_shell {

void MainThread::post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

constexpr const char* kLogFile = "src/platform/shell";
// Well above any record the pages exchange, well below what the main
// thread's stack takes in the recursive writer.
constexpr int kAnswerDepthLimit = 512;
const ShellError kNotRunning{"the shell is not running"};
const ShellError kNoWindow{"window not found"};

bool is_app_origin(const char* uri) {
  if (uri == nullptr) return false;
  std::string_view u(uri);
  std::string prefix = std::string(kAppOrigin) + "/";
  return u.substr(0, prefix.size()) == prefix;
}

bool valid_utf8(const std::string& s) {
  return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

class LinuxApp;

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
  std::map<std::uint64_t, WindowEventHandler> handlers;
};

class LinuxWindow;

class LinuxApp : public App, public std::enable_shared_from_this<LinuxApp> {
 public:
  explicit LinuxApp(LinuxAppOptions options)
      : options_(std::move(options)),
        store_(options_.assets),
        tray_(main_, options_.info.identifier, options_.icon_png),
        notifier_(options_.info.product_name),
        autostart_(options_.info.identifier, options_.info.product_name),
        clipboard_(main_) {}

  ~LinuxApp() override {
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

  const AppInfo& info() const override { return options_.info; }
  const std::vector<WindowConfig>& window_configs() const override { return options_.windows; }

  void set_invoke_handler(InvokeHandler handler) override { invoke_handler_ = std::move(handler); }
  void set_second_instance_handler(SecondInstanceHandler handler) override {
    second_instance_ = std::move(handler);
  }
  void set_setup_hook(SetupHook hook) override { setup_ = std::move(hook); }

  int run(std::vector<std::string> argv) override;
  void exit(int code) override {
    exit_code_ = code;
    MainThread::post([weak = weak_from_this()]() {
      if (auto self = weak.lock(); self && self->app_ != nullptr) {
        self->main_.set_running(false);
        g_application_quit(G_APPLICATION(self->app_));
      }
    });
  }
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

  ShellResult<WindowPtr> create_window(WindowConfig config) override {
    return main_.call<ShellResult<WindowPtr>>([&]() { return create_on_main(std::move(config)); },
                                              vx::err(kNotRunning));
  }
  WindowPtr get_window(const std::string& label) override;
  std::vector<WindowPtr> windows() override;

  ShellResult<std::optional<Monitor>> primary_monitor() override;
  ShellResult<std::vector<Monitor>> available_monitors() override;

  ShellResult<Unit> emit(const std::string& event, const std::string& payload) override {
    return emit_impl(std::nullopt, event, payload);
  }
  ShellResult<Unit> emit_to(const std::string& label, const std::string& event,
                            const std::string& payload) override {
    return emit_impl(label, event, payload);
  }
  std::uint64_t listen(const std::string& event, PageEventHandler handler) override {
    std::lock_guard lock(listeners_mutex_);
    std::uint64_t id = next_listener_++;
    listeners_[id] = {event, std::move(handler)};
    return id;
  }
  void unlisten(std::uint64_t id) override {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(id);
  }

  Tray& tray() override { return tray_; }
  Notifier& notifier() override { return notifier_; }
  Autostart& autostart() override { return autostart_; }
  Clipboard& clipboard() override { return clipboard_; }
  Opener& opener() override { return opener_; }
  System& system() override { return system_; }

  // Used by LinuxWindow: runs fn(state) on the main thread.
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
  MainThread& main() { return main_; }

 private:
  friend class LinuxWindow;

  void start_primary();
  void ensure_web_context();
  ShellResult<WindowPtr> create_on_main(WindowConfig config);
  WebKitWebView* make_view(WinState& st);
  WindowPtr handle_for(const WinState& st);
  ShellResult<Unit> emit_impl(std::optional<std::string> label, const std::string& event,
                              const std::string& payload);
  void deliver_event(WinState& st, const std::string& event, const std::string& payload);
  void dispatch_page_event(const std::string& event, const std::string& payload,
                           const std::string& from_label);
  void fire(WinState& st, const WindowEvent& ev);

  static gint on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer state);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer state);
  static void on_destroy(GtkWidget*, gpointer state);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer state);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer state);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer state);
  static void on_view_close(WebKitWebView*, gpointer state);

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

// ---------------------------------------------------------------------------
// Window handles

class LinuxWindow : public Window {
 public:
  LinuxWindow(std::weak_ptr<LinuxApp> app, std::uint64_t id, std::string label)
      : app_(std::move(app)), id_(id), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  template <class T, class F>
  ShellResult<T> on(F&& fn) {
    auto app = app_.lock();
    if (!app) return vx::err(kNoWindow);
    return app->with_window<T>(id_, std::forward<F>(fn));
  }
  ShellResult<Unit> act(void (*fn)(GtkWindow*)) {
    return on<Unit>([fn](WinState& s) -> ShellResult<Unit> {
      fn(GTK_WINDOW(s.window));
      return Unit{};
    });
  }

  ShellResult<Unit> show() override {
    return on<Unit>([](WinState& s) -> ShellResult<Unit> {
      gtk_widget_show(s.window);
      s.shown_once = true;
      return Unit{};
    });
  }
  ShellResult<Unit> hide() override {
    return on<Unit>([](WinState& s) -> ShellResult<Unit> {
      gtk_widget_hide(s.window);
      return Unit{};
    });
  }
  ShellResult<Unit> set_focus() override {
    return on<Unit>([](WinState& s) -> ShellResult<Unit> {
      gtk_window_present_with_time(GTK_WINDOW(s.window), GDK_CURRENT_TIME);
      if (s.view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(s.view));
      return Unit{};
    });
  }
  // Synchronous, unlike gtk_window_close, so callers see the outcome.
  ShellResult<Unit> close() override {
    return on<Unit>([](WinState& s) -> ShellResult<Unit> {
      if (!LinuxApp::on_delete(s.window, nullptr, &s)) gtk_widget_destroy(s.window);
      return Unit{};
    });
  }
  ShellResult<Unit> destroy() override {
    return on<Unit>([](WinState& s) -> ShellResult<Unit> {
      gtk_widget_destroy(s.window);
      return Unit{};
    });
  }
  ShellResult<Unit> minimize() override { return act(&gtk_window_iconify); }
  ShellResult<Unit> maximize() override { return act(&gtk_window_maximize); }
  ShellResult<Unit> unmaximize() override { return act(&gtk_window_unmaximize); }
  ShellResult<Unit> start_dragging() override {
    return on<Unit>([](WinState& s) -> ShellResult<Unit> {
      GdkDisplay* display = gtk_widget_get_display(s.window);
      GdkSeat* seat = gdk_display_get_default_seat(display);
      GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer == nullptr) return shell_err("no pointer device");
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(GTK_WINDOW(s.window), 1, x, y, GDK_CURRENT_TIME);
      return Unit{};
    });
  }
  ShellResult<Unit> set_title(std::string title) override {
    return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      gtk_window_set_title(GTK_WINDOW(s.window), title.c_str());
      return Unit{};
    });
  }
  ShellResult<Unit> set_always_on_top(bool on_top) override {
    return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      gtk_window_set_keep_above(GTK_WINDOW(s.window), on_top);
      return Unit{};
    });
  }
  ShellResult<Unit> clear_effects() override {
    return on<Unit>([](WinState&) -> ShellResult<Unit> { return Unit{}; });
  }

  ShellResult<bool> is_visible() override {
    return on<bool>([](WinState& s) -> ShellResult<bool> {
      return static_cast<bool>(gtk_widget_get_visible(s.window));
    });
  }
  ShellResult<bool> is_maximized() override {
    return on<bool>([](WinState& s) -> ShellResult<bool> {
      return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(s.window)));
    });
  }
  ShellResult<bool> is_focused() override {
    return on<bool>([](WinState& s) -> ShellResult<bool> {
      return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(s.window)));
    });
  }

  ShellResult<Unit> set_size(LogicalSize size) override {
    return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      if (size.width < 1 || size.height < 1) return shell_err("window size must be positive");
      int w = static_cast<int>(std::lround(size.width));
      int h = static_cast<int>(std::lround(size.height));
      if (!s.config.resizable) gtk_widget_set_size_request(GTK_WIDGET(s.view), w, h);
      gtk_window_resize(GTK_WINDOW(s.window), w, h);
      return Unit{};
    });
  }
  ShellResult<Unit> set_min_size(std::optional<LogicalSize> size) override {
    return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      if (size) {
        s.config.min_width = size->width;
        s.config.min_height = size->height;
      } else {
        s.config.min_width.reset();
        s.config.min_height.reset();
      }
      apply_geometry(s);
      return Unit{};
    });
  }
  ShellResult<Unit> set_position(PhysicalPosition p) override {
    return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      int scale = gtk_widget_get_scale_factor(s.window);
      gtk_window_move(GTK_WINDOW(s.window), p.x / scale, p.y / scale);
      return Unit{};
    });
  }
  ShellResult<PhysicalSize> inner_size() override {
    return on<PhysicalSize>([](WinState& s) -> ShellResult<PhysicalSize> {
      int w = 0, h = 0;
      gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
      int scale = gtk_widget_get_scale_factor(s.window);
      return PhysicalSize{static_cast<std::uint32_t>(w * scale),
                          static_cast<std::uint32_t>(h * scale)};
    });
  }
  ShellResult<PhysicalSize> outer_size() override {
    return on<PhysicalSize>([](WinState& s) -> ShellResult<PhysicalSize> {
      int scale = gtk_widget_get_scale_factor(s.window);
      GdkWindow* gw = gtk_widget_get_window(s.window);
      int w = 0, h = 0;
      if (gw != nullptr) {
        GdkRectangle r{};
        gdk_window_get_frame_extents(gw, &r);
        w = r.width;
        h = r.height;
      } else {
        gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
      }
      return PhysicalSize{static_cast<std::uint32_t>(w * scale),
                          static_cast<std::uint32_t>(h * scale)};
    });
  }
  ShellResult<PhysicalPosition> outer_position() override {
    return on<PhysicalPosition>([](WinState& s) -> ShellResult<PhysicalPosition> {
      int scale = gtk_widget_get_scale_factor(s.window);
      GdkWindow* gw = gtk_widget_get_window(s.window);
      int x = 0, y = 0;
      if (gw != nullptr) {
        GdkRectangle r{};
        gdk_window_get_frame_extents(gw, &r);
        x = r.x;
        y = r.y;
      } else {
        gtk_window_get_position(GTK_WINDOW(s.window), &x, &y);
      }
      return PhysicalPosition{x * scale, y * scale};
    });
  }
  ShellResult<double> scale_factor() override {
    return on<double>([](WinState& s) -> ShellResult<double> {
      return static_cast<double>(gtk_widget_get_scale_factor(s.window));
    });
  }
  ShellResult<std::optional<Monitor>> current_monitor() override;

  std::uint64_t on_event(WindowEventHandler handler) override {
    static std::atomic<std::uint64_t> next{1};
    std::uint64_t hid = next++;
    auto r = on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      s.handlers[hid] = std::move(handler);
      return Unit{};
    });
    return r ? hid : 0;
  }
  void remove_event_handler(std::uint64_t hid) override {
    (void)on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      s.handlers.erase(hid);
      return Unit{};
    });
  }

  ShellResult<Unit> eval(std::string script) override {
    return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
      webkit_web_view_evaluate_javascript(s.view, script.data(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
      return Unit{};
    });
  }
  ShellResult<nlohmann::json> eval_with_result(std::string body) override;
  ShellResult<std::string> url() override {
    return on<std::string>([](WinState& s) -> ShellResult<std::string> {
      const char* u = webkit_web_view_get_uri(s.view);
      return std::string(u != nullptr ? u : "");
    });
  }

  static void apply_geometry(WinState& s) {
    GdkGeometry g{};
    int hints = 0;
    if (s.config.min_width && s.config.min_height) {
      g.min_width = static_cast<int>(*s.config.min_width);
      g.min_height = static_cast<int>(*s.config.min_height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (s.config.max_width && s.config.max_height) {
      g.max_width = static_cast<int>(*s.config.max_width);
      g.max_height = static_cast<int>(*s.config.max_height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &g,
                                  static_cast<GdkWindowHints>(hints));
  }

 private:
  std::weak_ptr<LinuxApp> app_;
  std::uint64_t id_;
  std::string label_;
};

Monitor monitor_of(GdkMonitor* m) {
  Monitor out;
  int scale = gdk_monitor_get_scale_factor(m);
  GdkRectangle geo{}, work{};
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  const char* model = gdk_monitor_get_model(m);
  out.name = model != nullptr ? model : "";
  out.position = {geo.x * scale, geo.y * scale};
  out.size = {static_cast<std::uint32_t>(geo.width * scale),
              static_cast<std::uint32_t>(geo.height * scale)};
  out.work_area_position = {work.x * scale, work.y * scale};
  out.work_area_size = {static_cast<std::uint32_t>(work.width * scale),
                        static_cast<std::uint32_t>(work.height * scale)};
  out.scale_factor = scale;
  return out;
}

ShellResult<std::optional<Monitor>> LinuxWindow::current_monitor() {
  using R = std::optional<Monitor>;
  return on<R>([](WinState& s) -> ShellResult<R> {
    GdkWindow* gw = gtk_widget_get_window(s.window);
    if (gw == nullptr) return R{};
    GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(s.window), gw);
    if (m == nullptr) return R{};
    return R{monitor_of(m)};
  });
}

struct EvalSlot {
  std::mutex m;
  std::condition_variable cv;
  std::optional<ShellResult<nlohmann::json>> result;
  void set(ShellResult<nlohmann::json> r) {
    std::lock_guard lock(m);
    if (!result) result.emplace(std::move(r));
    cv.notify_all();
  }
};

void on_eval_done(GObject* source, GAsyncResult* res, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<EvalSlot>*>(data);
  std::shared_ptr<EvalSlot> slot = *holder;
  delete holder;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value == nullptr) {
    std::string msg = error != nullptr ? error->message : "script failed";
    g_clear_error(&error);
    slot->set(shell_err(msg));
    return;
  }
  nlohmann::json out = nullptr;
  if (!jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text != nullptr) {
      out = nlohmann::json::parse(text, nullptr, false);
      if (out.is_discarded()) out = nullptr;
      g_free(text);
    }
  }
  g_object_unref(value);
  slot->set(std::move(out));
}

ShellResult<nlohmann::json> LinuxWindow::eval_with_result(std::string body) {
  const auto timeout = std::chrono::seconds(10);
  auto app = app_.lock();
  if (!app) return vx::err(kNoWindow);
  if (app->is_main_thread()) return shell_err("eval_with_result called on the main thread");
  auto slot = std::make_shared<EvalSlot>();
  auto started = on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    webkit_web_view_call_async_javascript_function(
        s.view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        &on_eval_done, new std::shared_ptr<EvalSlot>(slot));
    return Unit{};
  });
  if (!started) return vx::err(started.error());
  std::unique_lock lock(slot->m);
  if (!slot->cv.wait_for(lock, timeout, [&] { return slot->result.has_value(); })) {
    return shell_err("script did not finish in time");
  }
  return std::move(*slot->result);
}

// ---------------------------------------------------------------------------
// Application

WindowPtr LinuxApp::handle_for(const WinState& st) {
  return std::make_shared<LinuxWindow>(weak_from_this(), st.id, st.label);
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

ShellResult<std::optional<Monitor>> LinuxApp::primary_monitor() {
  using R = ShellResult<std::optional<Monitor>>;
  return main_.call<R>(
      [&]() -> R {
        GdkDisplay* d = gdk_display_get_default();
        if (d == nullptr) return shell_err("no display");
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        if (m == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>{monitor_of(m)};
      },
      vx::err(kNotRunning));
}

ShellResult<std::vector<Monitor>> LinuxApp::available_monitors() {
  using R = ShellResult<std::vector<Monitor>>;
  return main_.call<R>(
      [&]() -> R {
        GdkDisplay* d = gdk_display_get_default();
        if (d == nullptr) return shell_err("no display");
        std::vector<Monitor> out;
        int n = gdk_display_get_n_monitors(d);
        for (int i = 0; i < n; ++i) {
          if (GdkMonitor* m = gdk_display_get_monitor(d, i)) out.push_back(monitor_of(m));
        }
        return out;
      },
      vx::err(kNotRunning));
}

int LinuxApp::run(std::vector<std::string> argv) {
  if (!main_.is_main()) {
    std::fprintf(stderr, "the desktop shell must run on the main thread\n");
    return 1;
  }
  for (const auto& a : argv) {
    if (a == "--automation") automation_ = true;
  }
  automation_ = automation_ || options_.automation;
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") == nullptr) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    write_log_record("No display: the desktop shell cannot open windows", LogLevel::Error,
                     std::nullopt, kLogFile, __LINE__);
    return 1;
  }
  int flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  // Automation runs are non-unique so they never hand over to a running
  // instance; a test that checks the hand-over itself asks for it.
  bool unique = options_.single_instance &&
                (!automation_ || std::getenv("VORMILEX_AUTOMATION_SINGLE_INSTANCE") != nullptr);
  if (unique) {
    // Without a session bus GApplication cannot register and would not
    // start at all: run without the hand-over instead.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      write_log_record("No session bus: single instance is off", LogLevel::Warning,
                       nlohmann::json{{"error", error != nullptr ? error->message : ""}}, kLogFile,
                       __LINE__);
      g_clear_error(&error);
      unique = false;
    } else {
      g_object_unref(bus);
    }
  }
  if (!unique) flags |= G_APPLICATION_NON_UNIQUE;
  app_ =
      gtk_application_new(options_.info.identifier.c_str(), static_cast<GApplicationFlags>(flags));
  g_signal_connect(app_, "command-line", G_CALLBACK(&LinuxApp::on_command_line), this);
  // The end of the desktop session quits the application like "Quit" does.
  g_object_set(app_, "register-session", TRUE, nullptr);
  install_quit_signals([weak = weak_from_this()](const char* signal_name) {
    write_log_record("Quit requested", LogLevel::Info, nlohmann::json{{"signal", signal_name}},
                     kLogFile, __LINE__);
    if (auto self = weak.lock()) self->exit(0);
  });

  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size()), cargv.data());
  bool remote = g_application_get_is_registered(G_APPLICATION(app_)) &&
                g_application_get_is_remote(G_APPLICATION(app_));
  remove_quit_signals();
  main_.set_running(false);
  // Drain what the loop still holds (replies, posted work) before teardown.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (remote || !started_) return status;
  return exit_code_;
}

gint LinuxApp::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  if (g_application_command_line_get_is_remote(cmdline)) {
    gint argc = 0;
    gchar** args = g_application_command_line_get_arguments(cmdline, &argc);
    std::vector<std::string> list;
    for (gint i = 0; i < argc; ++i) list.emplace_back(args[i]);
    g_strfreev(args);
    const gchar* cwd = g_application_command_line_get_cwd(cmdline);
    if (self->second_instance_) self->second_instance_(std::move(list), cwd != nullptr ? cwd : "");
    return 0;
  }
  if (!self->started_) {
    self->started_ = true;
    g_application_hold(G_APPLICATION(self->app_));
    self->start_primary();
  }
  return 0;
}

void LinuxApp::start_primary() {
  main_.set_running(true);
  if (!options_.window_icons_png.empty()) {
    if (auto icons = set_default_window_icons(options_.window_icons_png); !icons) {
      write_log_record("Default window icon not set", LogLevel::Error,
                       nlohmann::json{{"error", icons.error()}}, kLogFile, __LINE__);
    }
  }
  ensure_web_context();
  for (const auto& config : options_.windows) {
    if (!config.create) continue;
    auto r = create_on_main(config);
    if (!r) {
      write_log_record("Failed to create window", LogLevel::Error,
                       nlohmann::json{{"error", r.error().message}, {"label", config.label}},
                       kLogFile, __LINE__);
    }
  }
  if (setup_) {
    auto r = setup_();
    if (!r) {
      std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
      exit_code_ = 101;
      main_.set_running(false);
      g_application_quit(G_APPLICATION(app_));
    }
  }
}

void LinuxApp::ensure_web_context() {
  if (context_ != nullptr) return;
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, kAppScheme, &LinuxApp::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kAppScheme);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&LinuxApp::on_automation_started),
                     this);
  }
  settings_ = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings_,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void LinuxApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto respond = [&](int status, const char* reason, const std::string& type, GBytes* bytes) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Pages read the type from the headers too (fetch), not only the loader.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    soup_message_headers_replace(headers, "Content-Length",
                                 std::to_string(g_bytes_get_size(bytes)).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  };
  std::string prefix = std::string(kAppOrigin) + "/";
  bool ours = uri != nullptr && std::string_view(uri).substr(0, prefix.size()) == prefix;
  if (ours && path != nullptr) {
    auto asset = self->store_.load(asset_key_for_path(path));
    if (asset) {
      auto* heap = new std::vector<unsigned char>(std::move(asset->bytes));
      GBytes* bytes = g_bytes_new_with_free_func(
          heap->data(), heap->size(),
          [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, heap);
      respond(200, "OK", asset->content_type, bytes);
      return;
    }
  }
  static const char kBody[] = "Not Found";
  respond(404, "Not Found", "text/plain", g_bytes_new_static(kBody, sizeof kBody - 1));
}

WebKitWebView* LinuxApp::make_view(WinState& st) {
  st.ucm = webkit_user_content_manager_new();
  if (st.config.bridge) {
    webkit_user_content_manager_register_script_message_handler_with_reply(
        st.ucm, linux_shell::kBridgeHandlerName, nullptr);
    std::string signal =
        std::string("script-message-with-reply-received::") + linux_shell::kBridgeHandlerName;
    g_signal_connect(st.ucm, signal.c_str(), G_CALLBACK(&LinuxApp::on_script_message), &st);
    std::string script = linux_shell::bridge_script(st.label);
    WebKitUserScript* us =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(st.ucm, us);
    webkit_user_script_unref(us);
  }
  for (const auto& s : st.config.init_scripts) {
    WebKitUserScript* us =
        webkit_user_script_new(s.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(st.ucm, us);
    webkit_user_script_unref(us);
  }

  WebKitSettings* settings = settings_;
  bool own_settings = false;
  if (st.config.user_agent) {
    settings = webkit_settings_new();
    own_settings = true;
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_user_agent(settings, st.config.user_agent->c_str());
  }

  // Our windows share one web process: each further one costs a few MB
  // instead of a whole process.
  WebKitWebView* related = nullptr;
  if (!st.config.incognito) {
    for (auto& [id, other] : windows_) {
      if (other.get() != &st && !other->destroyed && other->view != nullptr &&
          !other->config.incognito) {
        related = other->view;
        break;
      }
    }
  }
  GObject* view = nullptr;
  if (st.config.incognito) {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "is-ephemeral",
                                 TRUE, "user-content-manager", st.ucm, "settings", settings,
                                 "is-controlled-by-automation", automation_, nullptr));
  } else if (related != nullptr) {
    // A related view takes over the first view's automation control.
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                 "user-content-manager", st.ucm, "settings", settings, nullptr));
  } else {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                 "user-content-manager", st.ucm, "settings", settings,
                                 "is-controlled-by-automation", automation_, nullptr));
  }
  if (own_settings) g_object_unref(settings);
  auto* wv = WEBKIT_WEB_VIEW(view);
  if (st.config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(wv, &clear);
  }
  if (automation_) g_signal_connect(wv, "close", G_CALLBACK(&LinuxApp::on_view_close), &st);
  // For start-up measurements: one line on standard output per finished load.
  if (std::getenv("VORMILEX_REPORT_PAGE_LOADS") != nullptr) {
    g_signal_connect(wv, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       std::printf("page-loaded %s\n", static_cast<WinState*>(data)->label.c_str());
                       std::fflush(stdout);
                     }),
                     &st);
  }
  return wv;
}

ShellResult<WindowPtr> LinuxApp::create_on_main(WindowConfig config) {
  if (config.label.empty()) return shell_err("window label is empty");
  for (auto& [id, st] : windows_) {
    if (!st->destroyed && st->label == config.label) {
      return shell_err("a window with label `" + config.label + "` already exists");
    }
  }
  ensure_web_context();
  auto st = std::make_unique<WinState>();
  st->id = next_window_++;
  st->label = config.label;
  st->config = std::move(config);
  st->app = this;
  WinState& s = *st;
  const WindowConfig& c = s.config;

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (app_ != nullptr) gtk_window_set_application(GTK_WINDOW(s.window), app_);
  gtk_window_set_title(GTK_WINDOW(s.window), c.title.c_str());
  int w = static_cast<int>(std::lround(c.width));
  int h = static_cast<int>(std::lround(c.height));
  gtk_window_set_default_size(GTK_WINDOW(s.window), w, h);
  gtk_window_set_resizable(GTK_WINDOW(s.window), c.resizable);
  gtk_window_set_decorated(GTK_WINDOW(s.window), c.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(s.window), c.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(s.window), c.skip_taskbar);
  gtk_window_set_deletable(GTK_WINDOW(s.window), c.closable);
  gtk_window_set_focus_on_map(GTK_WINDOW(s.window), c.focus);
  if (c.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(s.window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(s.window, visual);
    }
    gtk_widget_set_app_paintable(s.window, TRUE);
  }
  if (c.center) gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER);
  if (c.x && c.y) {
    gtk_window_move(GTK_WINDOW(s.window), static_cast<int>(*c.x), static_cast<int>(*c.y));
  }
  LinuxWindow::apply_geometry(s);

  s.view = make_view(s);
  if (!c.resizable) gtk_widget_set_size_request(GTK_WIDGET(s.view), w, h);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  gtk_widget_show(GTK_WIDGET(s.view));

  g_signal_connect(s.window, "delete-event", G_CALLBACK(&LinuxApp::on_delete), &s);
  g_signal_connect(s.window, "destroy", G_CALLBACK(&LinuxApp::on_destroy), &s);
  g_signal_connect(s.window, "configure-event", G_CALLBACK(&LinuxApp::on_configure), &s);
  g_signal_connect(s.window, "focus-in-event", G_CALLBACK(&LinuxApp::on_focus_in), &s);
  g_signal_connect(s.window, "focus-out-event", G_CALLBACK(&LinuxApp::on_focus_out), &s);

  std::string url = c.url.kind == WindowUrl::Kind::App ? app_page_url(c.url.value) : c.url.value;
  webkit_web_view_load_uri(s.view, url.c_str());

  if (c.fullscreen) gtk_window_fullscreen(GTK_WINDOW(s.window));
  if (c.maximized) gtk_window_maximize(GTK_WINDOW(s.window));
  if (c.visible) {
    gtk_widget_show(s.window);
    s.shown_once = true;
    if (c.focus) gtk_window_present(GTK_WINDOW(s.window));
  } else {
    gtk_widget_realize(s.window);
  }
  WindowPtr handle = handle_for(s);
  windows_.emplace(s.id, std::move(st));
  return handle;
}

void LinuxApp::fire(WinState& st, const WindowEvent& ev) {
  auto handlers = st.handlers;  // a handler may remove itself
  for (auto& [id, h] : handlers) {
    if (h) h(ev);
  }
}

gboolean LinuxApp::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::CloseRequested;
  st.app->fire(st, ev);
  return ev.close_prevented() ? TRUE : FALSE;
}

void LinuxApp::on_destroy(GtkWidget*, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  if (st.destroyed) return;
  st.destroyed = true;
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Destroyed;
  st.app->fire(st, ev);
  st.handlers.clear();
  if (st.ucm != nullptr) {
    g_object_unref(st.ucm);
    st.ucm = nullptr;
  }
  // The state is erased once GTK is done with this signal.
  LinuxApp* app = st.app;
  std::uint64_t id = st.id;
  std::weak_ptr<LinuxApp> weak = app->weak_from_this();
  MainThread::post([weak, id]() {
    if (auto self = weak.lock()) self->windows_.erase(id);
  });
}

gboolean LinuxApp::on_configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  int scale = gtk_widget_get_scale_factor(widget);
  PhysicalSize size{static_cast<std::uint32_t>(e->width * scale),
                    static_cast<std::uint32_t>(e->height * scale)};
  PhysicalPosition pos{e->x * scale, e->y * scale};
  if (!(size == st.last_size)) {
    st.last_size = size;
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Resized;
    ev.size = size;
    st.app->fire(st, ev);
  }
  if (!(pos == st.last_position)) {
    st.last_position = pos;
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Moved;
    ev.position = pos;
    st.app->fire(st, ev);
  }
  return FALSE;
}

gboolean LinuxApp::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Focused;
  st.app->fire(st, ev);
  return FALSE;
}

gboolean LinuxApp::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Blurred;
  st.app->fire(st, ev);
  return FALSE;
}

void LinuxApp::on_view_close(WebKitWebView*, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  if (!st.destroyed) gtk_widget_destroy(st.window);
}

// ---------------------------------------------------------------------------
// The bridge

namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;  // keeps its JavaScript context alive for the answer
};

void send_reply(PendingReply p, const std::string& text) {
  JSCContext* ctx = jsc_value_get_context(p.message);
  JSCValue* value = jsc_value_new_string(ctx, text.c_str());
  webkit_script_message_reply_return_value(p.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p.reply);
  g_object_unref(p.message);
}

std::string answer_text(bool ok, const nlohmann::json& value) {
  // The writer recurses; commands bound what they answer, this is the last
  // guard before the main thread's stack.
  if (vx::forms::nesting_reaches(value, kAnswerDepthLimit)) {
    return vx::compact_json(
        nlohmann::json{{"ok", false}, {"value", "the answer is nested too deeply"}});
  }
  return vx::compact_json(nlohmann::json{{"ok", ok}, {"value", value}});
}

}  // namespace

gboolean LinuxApp::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto& st = *static_cast<WinState*>(data);
  LinuxApp* self = st.app;
  PendingReply pending{webkit_script_message_reply_ref(reply), JSC_VALUE(g_object_ref(message))};

  // Only our own pages may talk to the native side, whatever the window.
  if (st.destroyed || !is_app_origin(webkit_web_view_get_uri(st.view))) {
    write_log_record("Command from a page outside the program refused", LogLevel::Warning,
                     nlohmann::json{{"window_label", st.label}}, kLogFile, __LINE__);
    send_reply(pending, answer_text(false, "commands are not allowed for this page"));
    return TRUE;
  }

  nlohmann::json msg = nullptr;
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    msg = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
    g_free(text);
  }
  if (!msg.is_object() || !msg.contains("kind") || !msg["kind"].is_string()) {
    send_reply(pending, answer_text(false, "invalid bridge message"));
    return TRUE;
  }
  const std::string kind = msg["kind"].get<std::string>();

  if (kind == "emit") {
    if (!msg.contains("event") || !msg["event"].is_string() ||
        !is_valid_event_name(msg["event"].get<std::string>())) {
      send_reply(pending, answer_text(false, "invalid event name"));
      return TRUE;
    }
    std::string payload = msg.contains("payload") && msg["payload"].is_string()
                              ? msg["payload"].get<std::string>()
                              : "";
    send_reply(pending, answer_text(true, nullptr));
    self->dispatch_page_event(msg["event"].get<std::string>(), payload, st.label);
    return TRUE;
  }

  if (kind != "invoke" || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    send_reply(pending, answer_text(false, "invalid bridge message"));
    return TRUE;
  }
  std::string cmd = msg["cmd"].get<std::string>();
  // Moved, never copied: copying recurses, and a page may nest its arguments
  // deeper than the main thread's stack; the dispatcher checks the depth.
  nlohmann::json args = nlohmann::json::object();
  if (auto it = msg.find("args"); it != msg.end()) args = std::move(*it);
  if (!args.is_object()) {
    send_reply(pending, answer_text(false, "invalid args for command `" + cmd +
                                               "`: the arguments must be an object"));
    return TRUE;
  }

  // The answer may come from any thread; it is handed back on the main loop.
  auto shared = std::make_shared<PendingReply>(pending);
  InvokeReply answer(cmd, [shared](bool ok, nlohmann::json value) {
    std::string text = answer_text(ok, value);
    if (g_main_context_is_owner(g_main_context_default())) {
      send_reply(*shared, text);
    } else {
      MainThread::post([shared, text]() { send_reply(*shared, text); });
    }
  });
  bool handled = false;
  if (self->invoke_handler_) {
    try {
      handled = self->invoke_handler_(Invocation{st.label, cmd, std::move(args), answer});
    } catch (const std::exception& e) {
      answer.reject(std::string("command ") + cmd + " failed: " + e.what());
      return TRUE;
    } catch (...) {
      answer.reject("command " + cmd + " failed");
      return TRUE;
    }
  }
  if (!handled) answer.reject("command " + cmd + " not found");
  return TRUE;
}

ShellResult<Unit> LinuxApp::emit_impl(std::optional<std::string> label, const std::string& event,
                                      const std::string& payload) {
  if (!is_valid_event_name(event)) {
    return shell_err(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  if (!valid_utf8(payload)) return shell_err("event payload is not valid UTF-8");
  if (!main_.running() && !main_.is_main()) return vx::err(kNotRunning);
  auto deliver = [weak = weak_from_this(), label, event, payload]() {
    auto self = weak.lock();
    if (!self) return;
    for (auto& [id, st] : self->windows_) {
      if (st->destroyed || !st->config.bridge) continue;
      if (label && st->label != *label) continue;
      self->deliver_event(*st, event, payload);
    }
  };
  if (main_.is_main()) {
    deliver();
  } else {
    MainThread::post(deliver);
  }
  return Unit{};
}

void LinuxApp::deliver_event(WinState& st, const std::string& event, const std::string& payload) {
  if (!is_app_origin(webkit_web_view_get_uri(st.view))) return;
  // The texts travel as function arguments, never as script text.
  static const char kBody[] =
      "if (window.__vormilex__) return window.__vormilex__.__dispatch(event, payload); return 0;";
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  webkit_web_view_call_async_javascript_function(st.view, kBody, -1, g_variant_builder_end(&b),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

void LinuxApp::dispatch_page_event(const std::string& event, const std::string& payload,
                                   const std::string& from_label) {
  std::vector<PageEventHandler> matching;
  {
    std::lock_guard lock(listeners_mutex_);
    for (auto& [id, entry] : listeners_) {
      if (entry.first == event) matching.push_back(entry.second);
    }
  }
  for (auto& h : matching) {
    if (h) h(payload, from_label);
  }
  (void)emit_impl(std::nullopt, event, payload);
}

// ---------------------------------------------------------------------------
// Automation

void LinuxApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->options_.info.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(self->options_.info.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&LinuxApp::on_automation_create_view),
                   self);
}

WebKitWebView* LinuxApp::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<LinuxApp*>(data);
  WindowConfig c;
  c.label = "automation-" + std::to_string(++self->automation_views_);
  c.url = WindowUrl::external("about:blank");
  c.title = self->options_.info.product_name;
  auto r = self->create_on_main(std::move(c));
  if (!r) return nullptr;
  for (auto& [id, st] : self->windows_) {
    if (st->label == (*r)->label()) return st->view;
  }
  return nullptr;
}

}  // namespace
}  // namespace linux_shell

AppPtr make_linux_app(LinuxAppOptions options) {
  return std::make_shared<linux_shell::LinuxApp>(std::move(options));
}

}  // namespace vx::shell
