// The desktop facilities of the shell beside its windows: tray, notifications,
// start at login, clipboard, opener, OS information and system memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell_error.hpp"

namespace vx::shell {

// ---------------------------------------------------------------------------
// Facilities. Each says whether it works here: a missing tray host,
// notification service or display turns it off with one log record.

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayConfig {
  std::string id = "main";
  std::vector<unsigned char> icon_png;  // empty: the application's icon
  std::optional<std::string> tooltip;
  std::vector<MenuItem> menu;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Whether a tray host shows the icon now. While the shell runs this
  // follows the desktop: a host may come or go at any time.
  virtual bool available() const = 0;
  // Shows the icon with its menu (replaces an earlier one).
  virtual ShellResult<Unit> create(TrayConfig config) = 0;
  virtual ShellResult<Unit> set_menu(std::vector<MenuItem> menu) = 0;
  virtual ShellResult<Unit> set_visible(bool visible) = 0;
  // The icon's title (shown by some hosts) and its tooltip; none clears.
  virtual ShellResult<Unit> set_title(std::optional<std::string> title) = 0;
  virtual ShellResult<Unit> set_tooltip(std::optional<std::string> tooltip) = 0;
  // Handlers run on the main thread. On Linux the tray host opens the menu
  // itself on a left or right click, which the program never hears of; only
  // the middle click is reported.
  virtual void on_menu_event(std::function<void(const std::string& id)> handler) = 0;
  virtual void on_tray_event(std::function<void(const TrayEvent&)> handler) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual bool available() const = 0;
  // Never fatal: a missing service is an error value.
  virtual ShellResult<Unit> show(std::string title, std::string body) = 0;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual bool available() const = 0;
  virtual ShellResult<bool> is_enabled() = 0;
  virtual ShellResult<Unit> enable() = 0;
  virtual ShellResult<Unit> disable() = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool available() const = 0;
  virtual ShellResult<Unit> write_text(std::string text) = 0;
  virtual ShellResult<std::optional<std::string>> read_text() = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool available() const = 0;
  virtual ShellResult<Unit> open_url(std::string url) = 0;
  virtual ShellResult<Unit> open_path(std::string path) = 0;
};

struct OsInfo {
  std::string os_type;  // "linux", "windows", "macos"
  std::string version;  // kernel release on Linux
  std::string arch;     // "x86_64", "aarch64" …
  std::string family;   // "unix", "windows"
  std::string hostname;
  std::string locale;
};

struct MemoryInfo {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::uint64_t used_bytes() const {
    return total_bytes > available_bytes ? total_bytes - available_bytes : 0;
  }
};

struct CommandOutput {
  int exit_code = -1;  // -1 when ended by a signal
  std::string stdout_text;
  std::string stderr_text;
};

class System {
 public:
  virtual ~System() = default;
  virtual OsInfo os_info() = 0;
  virtual ShellResult<MemoryInfo> memory() = 0;
  // Runs a program (searched on PATH, no shell in between) to its end.
  virtual ShellResult<CommandOutput> run_command(std::string program,
                                                 std::vector<std::string> args) = 0;
};

}  // namespace vx::shell
