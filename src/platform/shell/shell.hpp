// The desktop shell: application lifecycle, windows with web views, the page
// command bridge and page events, monitors, tray, notifications, start at
// login, single instance, clipboard, opener, OS information, system memory.
//
// Platform-free: no GTK, WebKit or GLib type appears here. The Linux
// implementation lives in linux/ (make_linux_app); the tests have an in-memory
// one of their own. The facilities are in shell_facilities.hpp, the windows'
// and the application's descriptions in window_config.hpp.
//
// Threads: unless a method says otherwise, every method may be called from any
// thread. Window and application operations called off the main thread are
// carried out on the main loop and the caller waits for the result; called on
// the main thread they run at once. Callbacks registered here (window events,
// page listeners, tray and menu, second instance, the setup hook) run on the
// main thread and must not block. The invoke handler runs on the main thread;
// it may answer its reply later from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell_error.hpp"
#include "platform/shell/shell_facilities.hpp"
#include "platform/shell/window_config.hpp"
#include "base/errors/result.hpp"

namespace vx::shell {

// ---------------------------------------------------------------------------
// Geometry

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// A monitor in physical pixels of the virtual screen.
struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

// ---------------------------------------------------------------------------
// Window events

struct WindowEvent {
  enum class Kind { Resized, Moved, CloseRequested, Destroyed, Focused, Blurred };
  Kind kind = Kind::Resized;
  PhysicalSize size;          // Resized: new inner size
  PhysicalPosition position;  // Moved: new outer position

  // CloseRequested only: keep the window (it is not closed).
  void prevent_close() const { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  mutable bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

// What a window is now, as the pages' queries see it.
struct WindowFlags {
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool closable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool always_on_top = false;
  bool enabled = true;  // takes input
  std::string title;
  std::string theme = "light";  // "light" or "dark"
  bool operator==(const WindowFlags&) const = default;
};

// A window with its web view. Handles stay valid after the window is gone;
// operations on a destroyed window then fail with "window not found".
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual ShellResult<Unit> show() = 0;
  virtual ShellResult<Unit> hide() = 0;
  virtual ShellResult<Unit> set_focus() = 0;
  // As if the user closed it: CloseRequested handlers may prevent it.
  virtual ShellResult<Unit> close() = 0;
  // Forced: no CloseRequested, then Destroyed.
  virtual ShellResult<Unit> destroy() = 0;
  virtual ShellResult<Unit> minimize() = 0;
  virtual ShellResult<Unit> maximize() = 0;
  virtual ShellResult<Unit> unmaximize() = 0;
  // Moves the window with the pointer from the last button press in its view.
  virtual ShellResult<Unit> start_dragging() = 0;
  // A window that is not minimizable refuses minimize().
  virtual ShellResult<Unit> set_minimizable(bool minimizable) = 0;
  virtual ShellResult<Unit> set_title(std::string title) = 0;
  virtual ShellResult<Unit> set_always_on_top(bool on_top) = 0;
  // Visual effects behind a transparent window; Linux has none to clear.
  virtual ShellResult<Unit> clear_effects() = 0;

  virtual ShellResult<bool> is_visible() = 0;
  virtual ShellResult<bool> is_maximized() = 0;
  virtual ShellResult<bool> is_focused() = 0;
  virtual ShellResult<WindowFlags> flags() = 0;

  // Sizes are capped to the work area of the window's monitor (work_area.hpp);
  // a window that the new size would push out of it moves in.
  virtual ShellResult<Unit> set_size(LogicalSize size) = 0;  // inner size
  virtual ShellResult<Unit> set_min_size(std::optional<LogicalSize> size) = 0;
  // The outer position, moved as little as it takes for the whole window to
  // lie inside the work area of the monitor of that position.
  virtual ShellResult<Unit> set_position(PhysicalPosition position) = 0;
  virtual ShellResult<PhysicalSize> inner_size() = 0;
  virtual ShellResult<PhysicalSize> outer_size() = 0;
  virtual ShellResult<PhysicalPosition> outer_position() = 0;
  virtual ShellResult<PhysicalPosition> inner_position() = 0;  // the view's top-left corner
  virtual ShellResult<double> scale_factor() = 0;
  virtual ShellResult<std::optional<Monitor>> current_monitor() = 0;

  // Handlers get every event of the window, in registration order.
  virtual std::uint64_t on_event(WindowEventHandler handler) = 0;
  virtual void remove_event_handler(std::uint64_t id) = 0;

  // Runs script in the window's page; nothing comes back.
  virtual ShellResult<Unit> eval(std::string script) = 0;
  // Runs `script` as the body of an async function in the window's page and
  // gives the value it returns (awaited) as JSON; a throw is an error. Waits
  // up to 10 s. Must not be called on the main thread.
  virtual ShellResult<nlohmann::json> eval_with_result(std::string script) = 0;
  // The address the window's web view shows now.
  virtual ShellResult<std::string> url() = 0;
  // Drops the web view and its page but keeps the window: for a hidden window
  // that is never shown again, whose page would otherwise hold its memory.
  // Afterwards eval, eval_with_result and url fail and page events skip it.
  virtual ShellResult<Unit> release_page() = 0;
};

using WindowPtr = std::shared_ptr<Window>;

// ---------------------------------------------------------------------------
// The command bridge

// Answers one page call once: the first of resolve/reject wins, later ones do
// nothing. Copies share the answer. When the last copy goes away unanswered
// the call is rejected with "command <name> did not answer", so a page's
// promise never hangs on a lost reply. Thread-safe.
class InvokeReply {
 public:
  using Sink = std::function<void(bool ok, nlohmann::json value)>;
  // Takes a resolving answer that is already JSON text.
  using TextSink = std::function<void(std::string json_text)>;
  InvokeReply(std::string command, Sink sink);

  void resolve(nlohmann::json value) const;
  // Resolves with a JSON text written by the caller (a record in its field
  // order); a bridge that sets a text sink carries it into the page as it
  // stands, others read it back as a value.
  void resolve_json_text(std::string json_text) const;
  void reject(nlohmann::json value) const;
  bool answered() const;
  void set_text_sink(TextSink sink) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One call of a page: the calling window's label (given by the shell, never
// by the page), the command name, its arguments (a JSON object) and the reply.
struct Invocation {
  std::string window_label;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  InvokeReply reply;
};

// Gives true when it took the call (it answers through the reply), false for a
// name it does not know: the shell then rejects it with
// "command <name> not found".
using InvokeHandler = std::function<bool(Invocation)>;

// The shell's argument-error text: names the command, the key and the reason.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);

// An https address with a host and no blank or control character: what the
// user's default browser may be handed for a link of our pages.
bool is_browser_address(std::string_view url);

// Event names are letters, digits and "-", "/", ":", "_"; not empty.
bool is_valid_event_name(std::string_view name);

// Refusals every shell gives in the same words, so that the layers above see
// one text whichever shell runs them.
inline constexpr const char* kEmptyWindowLabelText = "window label is empty";
inline constexpr const char* kNotMinimizableText = "window is not minimizable";
std::string duplicate_window_label_text(std::string_view label);
inline constexpr const char* kInvalidEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr const char* kEventPayloadNotUtf8Text = "event payload is not valid UTF-8";
// The answer to a page that emits under an invalid name.
inline constexpr const char* kPageEventNameRefusal = "invalid event name";
// An event to pages: a valid name and a payload of UTF-8 text without NUL
// (pages get it as a JavaScript string).
ShellResult<Unit> check_event_to_pages(std::string_view event, std::string_view payload);

// A failing setup hook ends run() with this code, after the line
// setup_failure_text(error) on the standard error stream.
inline constexpr int kSetupFailureExitCode = 101;
std::string setup_failure_text(std::string_view error);

// ---------------------------------------------------------------------------
// The application

using SecondInstanceHandler = std::function<void(std::vector<std::string> args, std::string cwd)>;
// Page-to-native event listener (e.g. "app-close"): gets the payload as text
// and the label of the window that sent it.
using PageEventHandler =
    std::function<void(const std::string& payload, const std::string& window_label)>;
// The start-up hook: an error text ends the program with
// "Failed to setup app: " + text and exit code 101.
using SetupHook = std::function<vx::Result<Unit, std::string>()>;

class App {
 public:
  virtual ~App() = default;

  virtual const AppInfo& info() const = 0;
  // The configured window table, in its order.
  virtual const std::vector<WindowConfig>& window_configs() const = 0;

  // Set before run(); not thread-safe.
  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  virtual void set_second_instance_handler(SecondInstanceHandler handler) = 0;
  virtual void set_setup_hook(SetupHook hook) = 0;

  // Main thread only. Creates the table's windows marked `create`, calls the
  // setup hook, runs the main loop until exit(); gives the exit code. When
  // this process is a second start of the program, hands its arguments and
  // working folder to the first one and gives that one's answer at once.
  virtual int run(std::vector<std::string> argv) = 0;
  virtual void exit(int code) = 0;
  // Runs fn on the main thread, later.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the main thread once `delay` has passed; the main loop keeps
  // running meanwhile. The default waits on a helper thread, then posts (a
  // zero delay posts at once).
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> fn);
  virtual bool is_main_thread() const = 0;

  // Windows. Labels are unique: a taken label is an error. A window opens
  // on the monitor of its given position, else on the primary one, fitted to
  // that monitor's work area (fit_config_to_monitor in work_area.hpp).
  virtual ShellResult<WindowPtr> create_window(WindowConfig config) = 0;
  virtual WindowPtr get_window(const std::string& label) = 0;
  // All live windows, in creation order.
  virtual std::vector<WindowPtr> windows() = 0;

  virtual ShellResult<std::optional<Monitor>> primary_monitor() = 0;
  virtual ShellResult<std::vector<Monitor>> available_monitors() = 0;
  // The pointer on the virtual screen, in physical pixels.
  virtual ShellResult<PhysicalPosition> cursor_position() = 0;
  // The web engine under the windows, as "<engine> <version>".
  virtual std::string shell_version() const = 0;

  // Events to pages: the payload text reaches the listeners as a JSON string.
  // Only windows with the bridge get them. An invalid name is an error.
  virtual ShellResult<Unit> emit(const std::string& event, const std::string& payload) = 0;
  virtual ShellResult<Unit> emit_to(const std::string& label, const std::string& event,
                                    const std::string& payload) = 0;
  // An event as if a page of the window had emitted it: the native
  // listeners hear it, then every page gets it. An invalid name is an error.
  virtual ShellResult<Unit> emit_from_page(const std::string& window_label,
                                           const std::string& event,
                                           const std::string& payload) = 0;
  // Events from pages (window.__vormilex__.emit) to native listeners.
  virtual std::uint64_t listen(const std::string& event, PageEventHandler handler) = 0;
  virtual void unlisten(std::uint64_t id) = 0;

  virtual Tray& tray() = 0;
  virtual Notifier& notifier() = 0;
  virtual Autostart& autostart() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Opener& opener() = 0;
  virtual System& system() = 0;
};

using AppPtr = std::shared_ptr<App>;

}  // namespace vx::shell
