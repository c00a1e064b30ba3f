#pragma once
// What the shell is told about the program and its windows: plain data, so
// the built-in configuration can give the window table without the shell's
// interface.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::shell {

// ---------------------------------------------------------------------------
// Window configuration

// What a window shows: a page of the embedded asset store ("index.html",
// "/assets/x.js" …) or an outside address ("about:blank", "https://…").
// A window of our pages loads only our pages: an https link or new window
// opens in the user's default browser, any other address is dropped.
struct WindowUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value = "index.html";

  static WindowUrl app(std::string page) { return {Kind::App, std::move(page)}; }
  static WindowUrl external(std::string url) { return {Kind::External, std::move(url)}; }
  bool operator==(const WindowUrl&) const = default;
};

// One window: the settings a window table entry or code gives. Sizes and
// positions are logical units. No window shows the web engine's own context
// menu: a right click in an editable field offers cut, copy, paste and
// select all, anywhere else nothing.
struct WindowConfig {
  std::string label;
  bool create = false;  // made by the shell when it starts (table entries only)
  WindowUrl url;
  std::string title;
  std::optional<std::string> user_agent;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  std::optional<double> x, y;  // none: the shell places the window
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;  // take the focus when shown
  bool visible = true;
  bool decorations = true;  // false: no system title bar or borders
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool incognito = false;  // private browsing: nothing kept on disk
  // Scripts run in every page of the window before the page's own, in order.
  std::vector<std::string> init_scripts;
  // Whether the window's pages get the command bridge and page events. Only
  // windows that show our own pages may have it; a window with an outside
  // address never answers commands whatever this says.
  bool bridge = true;
  // An isolated script world for a window that shows outside sites: its
  // init_scripts and eval() run there, so the site's own scripts can neither
  // see nor replace what they define. Empty: the page's own world.
  std::string script_world;
  // A message handler with reply that exists only in script_world, as
  // window.webkit.messageHandlers[world_handler_name].postMessage(text); the
  // promise resolves with the answer text. Called on the main thread; the
  // answer may be given later from any thread, once.
  std::string world_handler_name;
  std::function<void(std::string message, std::function<void(std::string answer)> answer)>
      world_handler;
};

// Who the application is.
struct AppInfo {
  std::string identifier = "com.kastorvin.vormilex";
  std::string product_name = "VormilexDesktop";
  std::string version = "2.1.0-release.20260402.33";
};

}  // namespace vx::shell
