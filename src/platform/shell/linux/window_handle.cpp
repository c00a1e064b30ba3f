/*
 * Carries out window operations on a WinState: the methods wrap their GTK calls in a lambda and
 * hand it to on(), which finds the state by the window's id. GTK works in logical pixels while
 * positions and reported sizes cross this interface in physical ones, so values are multiplied by
 * the widget's whole-number scale on the way out and divided on the way in. Requested sizes and
 * positions are fitted to the monitor's work area where one is known. A shown window takes its new
 * size late, so set_size leaves the request in size_asked for outer_size_of until on_configure
 * clears it.
 */
#include "platform/shell/linux/window_handle.hpp"

#include <algorithm>
#include <cmath>

#include "platform/shell/linux/monitor_info.hpp"
#include "platform/shell/linux/script_world.hpp"
#include "platform/shell/work_area.hpp"

// GCC 12 at -O3 warns falsely on results moved through MainThread::call.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vx::shell::linux_shell {

namespace {

// Logical to physical pixels: 800 x 600 at scale 2 becomes 1600 x 1200.
PhysicalSize scaled(int w, int h, int scale) {
  return PhysicalSize{static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)};
}

// The window manager's frame around the view, in logical pixels: nothing
// before the window is mapped.
std::pair<int, int> frame_thickness(WinState& s) {
  GdkWindow* gw = gtk_widget_get_window(s.window);
  if (gw == nullptr || !gtk_widget_get_mapped(s.window)) return {0, 0};
  // The extents count the frame and gtk_window_get_size does not: extents of 810 x 640 around a
  // view of 800 x 600 give {10, 40}. The two can disagree during a resize, hence the clamp at
  // zero.
  GdkRectangle r{};
  gdk_window_get_frame_extents(gw, &r);
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
  return {std::max(r.width - w, 0), std::max(r.height - h, 0)};
}

// The frame's size: the view's size with the frame around it. A window not
// shown yet takes a new size only when it is mapped, and a mapped one when
// the server has configured it: until then the size asked for counts.
PhysicalSize outer_size_of(WinState& s) {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
  // Before mapping, gtk_window_get_size already reports the size the window will open with, so the
  // request is needed only for a mapped one.
  if (s.size_asked && gtk_widget_get_mapped(s.window)) {
    w = s.size_asked->first;
    h = s.size_asked->second;
  }
  const auto [fw, fh] = frame_thickness(s);
  return scaled(w + fw, h + fh, gtk_widget_get_scale_factor(s.window));
}

// After a resize to w x h (logical), the window moves in as far as its new
// size needs to lie inside its monitor's work area; one inside stays put.
void keep_inside_after_resize(WinState& s, const Monitor& m, int w, int h) {
  int scale = gtk_widget_get_scale_factor(s.window);
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(s.window), &x, &y);
  const auto [fw, fh] = frame_thickness(s);
  // Positions from GTK are logical, move_into_work_area takes physical ones: at scale 2, (100, 50)
  // goes in as (200, 100), and the answer is divided by 2 again for gtk_window_move.
  const PhysicalPosition at{x * scale, y * scale};
  const PhysicalPosition in = move_into_work_area(at, scaled(w + fw, h + fh, scale), m);
  if (in != at) gtk_window_move(GTK_WINDOW(s.window), in.x / scale, in.y / scale);
}

}  // namespace

// Each limit needs both its width and its height, or it is left out. GTK replaces the former hints
// as a whole, so a call with neither pair set lifts limits set before. Fractions are cut off:
// 400.7 becomes 400.
void apply_geometry_hints(WinState& s) {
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

// For GTK calls that take just the window and return nothing. Success means the request was made;
// the window manager may carry it out later.
ShellResult<Unit> LinuxWindow::act(void (*fn)(GtkWindow*)) {
  return on<Unit>([fn](WinState& s) -> ShellResult<Unit> {
    fn(GTK_WINDOW(s.window));
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::show() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    gtk_widget_show(s.window);
    s.shown_once = true;
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::hide() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    gtk_widget_hide(s.window);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::set_focus() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    gtk_window_present_with_time(GTK_WINDOW(s.window), GDK_CURRENT_TIME);
    if (s.view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(s.view));
    return Unit{};
  });
}

// Synchronous, unlike gtk_window_close, so callers see the outcome.
ShellResult<Unit> LinuxWindow::close() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    // on_delete fires CloseRequested and returns TRUE when a handler prevented the close; the
    // window then stays and the call still succeeds. Otherwise on_destroy runs inside
    // gtk_widget_destroy and leaves the removal of the state to a posted task.
    if (!LinuxApp::on_delete(s.window, nullptr, &s)) gtk_widget_destroy(s.window);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::destroy() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    // No CloseRequested here, so handlers cannot prevent it; they get Destroyed from on_destroy.
    gtk_widget_destroy(s.window);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::minimize() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    if (!s.config.minimizable) return shell_err(kNotMinimizableText);
    gtk_window_iconify(GTK_WINDOW(s.window));
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::set_minimizable(bool minimizable) {
  return on<Unit>([minimizable](WinState& s) -> ShellResult<Unit> {
    s.config.minimizable = minimizable;
    return Unit{};
  });
}

// The window manager takes over the pointer from the press that began the
// drag; a drag with no press in the view has nothing to start from.
ShellResult<Unit> LinuxWindow::start_dragging() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    // last_press is filled by on_button_press; its button, root coordinates and time are what the
    // window manager needs to take over the pointer.
    if (!s.last_press) return shell_err("no button press to drag from");
    const auto& p = *s.last_press;
    gtk_window_begin_move_drag(GTK_WINDOW(s.window), static_cast<gint>(p.button), p.x_root,
                               p.y_root, p.time);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::set_title(std::string title) {
  // Captures by reference, here and in other setters, rely on on() being done with the lambda
  // before it returns, since the parameters end with the call.
  return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    gtk_window_set_title(GTK_WINDOW(s.window), title.c_str());
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::set_always_on_top(bool on_top) {
  return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    gtk_window_set_keep_above(GTK_WINDOW(s.window), on_top);
    // GTK 3 has no getter for keep-above, so flags() reports this copy.
    s.config.always_on_top = on_top;
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::clear_effects() {
  return on<Unit>([](WinState&) -> ShellResult<Unit> { return Unit{}; });
}

ShellResult<bool> LinuxWindow::is_visible() {
  return on<bool>([](WinState& s) -> ShellResult<bool> {
    return static_cast<bool>(gtk_widget_get_visible(s.window));
  });
}

ShellResult<bool> LinuxWindow::is_maximized() {
  return on<bool>([](WinState& s) -> ShellResult<bool> {
    return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(s.window)));
  });
}

ShellResult<bool> LinuxWindow::is_focused() {
  return on<bool>([](WinState& s) -> ShellResult<bool> {
    return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(s.window)));
  });
}

namespace {

// Dark when the settings ask for it or the theme's name ends in "-dark" in any letter case, such
// as "Adwaita-dark". The length is checked first, as a shorter name would put the pointer before
// its start. g_object_get hands over a copy of the name, hence the g_free.
bool prefers_dark(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
               nullptr);
  std::string name = theme != nullptr ? theme : "";
  g_free(theme);
  const std::string suffix = "-dark";
  return dark || (name.size() >= suffix.size() &&
                  g_ascii_strcasecmp(name.c_str() + name.size() - suffix.size(), "-dark") == 0);
}

}  // namespace

ShellResult<WindowFlags> LinuxWindow::flags() {
  return on<WindowFlags>([](WinState& s) -> ShellResult<WindowFlags> {
    GtkWindow* w = GTK_WINDOW(s.window);
    GdkWindow* gw = gtk_widget_get_window(s.window);
    // Before the window is realised there is no GdkWindow; the empty state then gives minimized
    // and fullscreen as false.
    const GdkWindowState state = gw != nullptr ? gdk_window_get_state(gw) : GdkWindowState{};
    WindowFlags f;
    f.visible = gtk_widget_get_visible(s.window);
    f.maximized = gtk_window_is_maximized(w);
    f.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    f.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    f.focused = gtk_window_is_active(w);
    f.decorated = gtk_window_get_decorated(w);
    f.resizable = gtk_window_get_resizable(w);
    f.closable = gtk_window_get_deletable(w);
    f.minimizable = s.config.minimizable;
    f.maximizable = s.config.maximizable;
    f.always_on_top = s.config.always_on_top;
    f.enabled = gtk_widget_is_sensitive(s.window);
    const char* title = gtk_window_get_title(w);
    f.title = title != nullptr ? title : "";
    f.theme = prefers_dark(s.window) ? "dark" : "light";
    return f;
  });
}

ShellResult<Unit> LinuxWindow::set_size(LogicalSize size) {
  return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    if (size.width < 1 || size.height < 1) return shell_err("window size must be positive");
    const auto monitor = monitor_of_window(s.window);
    const LogicalSize fitted = monitor ? fit_to_work_area(size, *monitor) : size;
    int w = static_cast<int>(std::lround(fitted.width));
    int h = static_cast<int>(std::lround(fitted.height));
    if (monitor) keep_inside_after_resize(s, *monitor, w, h);
    // Lets outer_size_of answer with the new size at once, so a set_position right after this call
    // places a shown window by its new extent.
    s.size_asked = std::pair{w, h};
    if (!s.config.resizable) {
      // GTK sizes a fixed window by its web view's natural size, which is the
      // page's current size, so it would never shrink. The window is made
      // resizable to the program only: its limits hold it at the size set.
      gtk_window_set_resizable(GTK_WINDOW(s.window), TRUE);
      GdkGeometry g{};
      g.min_width = g.max_width = w;
      g.min_height = g.max_height = h;
      gtk_window_set_geometry_hints(
          GTK_WINDOW(s.window), nullptr, &g,
          static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
      if (s.view != nullptr) gtk_widget_set_size_request(GTK_WIDGET(s.view), w, h);
    }
    gtk_window_resize(GTK_WINDOW(s.window), w, h);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::set_min_size(std::optional<LogicalSize> size) {
  return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    if (size) {
      LogicalSize least = *size;
      if (auto m = monitor_of_window(s.window)) least = fit_to_work_area(least, *m);
      s.config.min_width = least.width;
      s.config.min_height = least.height;
    } else {
      // Without a size both bounds are cleared, and apply_geometry_hints then drops the minimum
      // while keeping a configured maximum.
      s.config.min_width.reset();
      s.config.min_height.reset();
    }
    apply_geometry_hints(s);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::set_position(PhysicalPosition p) {
  return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    int scale = gtk_widget_get_scale_factor(s.window);
    PhysicalPosition at = p;
    // The lookup takes logical pixels: at scale 2, the physical point (3000, 400) is looked up as
    // (1500, 200). A point on no monitor is passed on unchanged.
    if (auto m = monitor_at_point(p.x / scale, p.y / scale)) {
      at = move_into_work_area(p, outer_size_of(s), *m);
    }
    // Whole-number division loses odd pixels: at scale 2, x = 301 becomes 150, which is 300 in
    // physical pixels.
    gtk_window_move(GTK_WINDOW(s.window), at.x / scale, at.y / scale);
    return Unit{};
  });
}

ShellResult<PhysicalSize> LinuxWindow::inner_size() {
  return on<PhysicalSize>([](WinState& s) -> ShellResult<PhysicalSize> {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(s.window), &w, &h);
    return scaled(w, h, gtk_widget_get_scale_factor(s.window));
  });
}

ShellResult<PhysicalSize> LinuxWindow::outer_size() {
  return on<PhysicalSize>(
      [](WinState& s) -> ShellResult<PhysicalSize> { return outer_size_of(s); });
}

ShellResult<PhysicalPosition> LinuxWindow::outer_position() {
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

ShellResult<PhysicalPosition> LinuxWindow::inner_position() {
  return on<PhysicalPosition>([](WinState& s) -> ShellResult<PhysicalPosition> {
    int scale = gtk_widget_get_scale_factor(s.window);
    GdkWindow* gw = gtk_widget_get_window(s.window);
    int x = 0, y = 0;
    if (gw != nullptr) {
      // The origin is the window's own corner in root coordinates, inside a frame drawn by the
      // window manager; outer_position gives the frame's corner.
      gdk_window_get_origin(gw, &x, &y);
    } else {
      gtk_window_get_position(GTK_WINDOW(s.window), &x, &y);
    }
    return PhysicalPosition{x * scale, y * scale};
  });
}

ShellResult<double> LinuxWindow::scale_factor() {
  return on<double>([](WinState& s) -> ShellResult<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(s.window));
  });
}

std::uint64_t LinuxWindow::on_event(WindowEventHandler handler) {
  // One counter for the whole process, so ids differ between windows too. It starts at 1 because 0
  // is the answer when the window is gone, and is atomic because it is raised on the caller's
  // thread, before on() is entered.
  static std::atomic<std::uint64_t> next{1};
  std::uint64_t hid = next++;
  auto r = on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    s.handlers[hid] = std::move(handler);
    return Unit{};
  });
  return r ? hid : 0;
}

void LinuxWindow::remove_event_handler(std::uint64_t hid) {
  (void)on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    // An unknown id erases nothing, and a window that is gone has no handlers left, so the result
    // is dropped.
    s.handlers.erase(hid);
    return Unit{};
  });
}

ShellResult<Unit> LinuxWindow::eval(std::string script) {
  return on<Unit>([&](WinState& s) -> ShellResult<Unit> {
    if (s.view == nullptr) return vx::err(kNoPage);
    evaluate_in_world(s.view, s.config, script);
    return Unit{};
  });
}

ShellResult<std::string> LinuxWindow::url() {
  return on<std::string>([](WinState& s) -> ShellResult<std::string> {
    if (s.view == nullptr) return vx::err(kNoPage);
    const char* u = webkit_web_view_get_uri(s.view);
    return std::string(u != nullptr ? u : "");
  });
}

ShellResult<Unit> LinuxWindow::release_page() {
  return on<Unit>([](WinState& s) -> ShellResult<Unit> {
    if (s.view == nullptr) return Unit{};
    // The window's only child: destroying it ends the page, and with it
    // what the page keeps in the web process and our side of its drawing.
    gtk_widget_destroy(GTK_WIDGET(s.view));
    // The pointer must not outlive the widget: eval and url now fail with kNoPage, and set_focus
    // and set_size pass over the view.
    s.view = nullptr;
    return Unit{};
  });
}

}  // namespace vx::shell::linux_shell
