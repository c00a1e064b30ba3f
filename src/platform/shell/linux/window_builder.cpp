// A window from its configuration: the GTK window, its view and its signals.
#include <cmath>

#include "platform/shell/linux/linux_app_state.hpp"
#include "platform/shell/linux/monitor_info.hpp"
#include "platform/shell/linux/window_handle.hpp"
#include "platform/shell/work_area.hpp"

namespace vx::shell::linux_shell {

namespace {

// Has to run before the window is realized, because a visual set later does not reach the window
// already created.
void configure_toplevel(GtkWidget* window, const WindowConfig& c, int w, int h) {
  GtkWindow* gw = GTK_WINDOW(window);
  gtk_window_set_title(gw, c.title.c_str());
  gtk_window_set_default_size(gw, w, h);
  gtk_window_set_resizable(gw, c.resizable);
  gtk_window_set_decorated(gw, c.decorations);
  gtk_window_set_keep_above(gw, c.always_on_top);
  gtk_window_set_skip_taskbar_hint(gw, c.skip_taskbar);
  gtk_window_set_deletable(gw, c.closable);
  gtk_window_set_focus_on_map(gw, c.focus);
  if (c.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    // A screen without an RGBA visual gives null, and the window then keeps its default visual.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }
  if (c.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  // A position counts only when both coordinates are given. Fractions are cut off, so 100.9
  // becomes 100.
  if (c.x && c.y) gtk_window_move(gw, static_cast<int>(*c.x), static_cast<int>(*c.y));
}

// Needs both the window and the view in place. Each handler gets the address of the state, which
// stays the same when its unique_ptr moves into windows_.
void connect_window_signals(WinState& s) {
  g_signal_connect(s.window, "delete-event", G_CALLBACK(&LinuxApp::on_delete), &s);
  g_signal_connect(s.window, "destroy", G_CALLBACK(&LinuxApp::on_destroy), &s);
  g_signal_connect(s.window, "configure-event", G_CALLBACK(&LinuxApp::on_configure), &s);
  g_signal_connect(s.window, "focus-in-event", G_CALLBACK(&LinuxApp::on_focus_in), &s);
  g_signal_connect(s.window, "focus-out-event", G_CALLBACK(&LinuxApp::on_focus_out), &s);
  g_signal_connect(s.view, "button-press-event", G_CALLBACK(&LinuxApp::on_button_press), &s);
  if (s.config.url.kind == WindowUrl::Kind::App) {
    g_signal_connect(s.view, "decide-policy", G_CALLBACK(&LinuxApp::on_decide_policy), &s);
  }
}

}  // namespace

// Checks the label before anything is created, then fits the configuration to the monitor, builds
// window and view, starts the load, and adds the state to windows_ last. The early returns
// therefore leave nothing to undo.
ShellResult<WindowPtr> LinuxApp::create_on_main(WindowConfig config) {
  if (config.label.empty()) return shell_err(kEmptyWindowLabelText);
  for (auto& [id, st] : windows_) {
    // A destroyed window may still be in the map, but its label is free to be used again.
    if (!st->destroyed && st->label == config.label) {
      return shell_err(duplicate_window_label_text(config.label));
    }
  }
  ensure_web_context();
  std::optional<LogicalPosition> at;
  if (config.x && config.y) at = LogicalPosition{*config.x, *config.y};
  // Changes the size or place in the configuration before it is moved into the state, so the code
  // below reads the fitted values.
  if (auto monitor = opening_monitor(at)) fit_config_to_monitor(config, *monitor);
  auto st = std::make_unique<WinState>();
  st->id = next_window_++;
  st->label = config.label;
  st->config = std::move(config);
  st->app = this;
  WinState& s = *st;
  // From here on the configuration is read through the state, as the parameter has been moved
  // from.
  const WindowConfig& c = s.config;

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (app_ != nullptr) gtk_window_set_application(GTK_WINDOW(s.window), app_);
  // Rounded to the nearest pixel, not cut off: a width of 800.6 gives 801.
  int w = static_cast<int>(std::lround(c.width));
  int h = static_cast<int>(std::lround(c.height));
  configure_toplevel(s.window, c, w, h);
  apply_geometry_hints(s);

  s.view = make_view(s);
  // GTK sizes a window that cannot be resized by what its content asks for, not by the default
  // size, so the view has to ask for the configured size.
  if (!c.resizable) gtk_widget_set_size_request(GTK_WIDGET(s.view), w, h);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  gtk_widget_show(GTK_WIDGET(s.view));
  connect_window_signals(s);

  std::string url = c.url.kind == WindowUrl::Kind::App ? app_page_url(c.url.value) : c.url.value;
  webkit_web_view_load_uri(s.view, url.c_str());

  if (c.fullscreen) gtk_window_fullscreen(GTK_WINDOW(s.window));
  if (c.maximized) gtk_window_maximize(GTK_WINDOW(s.window));
  if (c.visible) {
    gtk_widget_show(s.window);
    s.shown_once = true;
    if (c.focus) gtk_window_present(GTK_WINDOW(s.window));
  } else {
    // Creates the native window without showing it, so a hidden window already has one.
    gtk_widget_realize(s.window);
  }
  // Taken while `st` still owns the state; the move below hands over the pointer and leaves the
  // state where it is.
  WindowPtr handle = handle_for(s);
  windows_.emplace(s.id, std::move(st));
  return handle;
}

}  // namespace vx::shell::linux_shell
