// GTK's window signals turned into the shell's window events.
#include "platform/shell/linux/linux_app_state.hpp"

namespace vx::shell::linux_shell {

namespace {

// The signals must be connected with the WinState as user data, and it must outlive them.
WinState& state_of(gpointer data) { return *static_cast<WinState*>(data); }

WindowEvent event_of(WindowEvent::Kind kind) {
  WindowEvent ev;
  ev.kind = kind;
  return ev;
}

}  // namespace

// A handler added during the round waits for the next event; one removed during it still gets this
// event from the copy.
void LinuxApp::fire(WinState& st, const WindowEvent& ev) {
  auto handlers = st.handlers;  // a handler may remove itself
  for (auto& [id, h] : handlers) {
    if (h) h(ev);
  }
}

// TRUE tells GTK not to go on and destroy the window. LinuxWindow::close calls this directly and
// reads the answer the same way.
gboolean LinuxApp::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& st = state_of(data);
  WindowEvent ev = event_of(WindowEvent::Kind::CloseRequested);
  st.app->fire(st, ev);
  return ev.close_prevented() ? TRUE : FALSE;
}

void LinuxApp::on_destroy(GtkWidget*, gpointer data) {
  auto& st = state_of(data);
  if (st.destroyed) return;
  // Set before the handlers run, so that a page closing itself meanwhile does not start a second
  // destroy through on_view_close.
  st.destroyed = true;
  st.app->fire(st, event_of(WindowEvent::Kind::Destroyed));
  st.handlers.clear();
  if (st.ucm != nullptr) {
    g_object_unref(st.ucm);
    st.ucm = nullptr;
  }
  // The state is erased once GTK is done with this signal.
  std::uint64_t id = st.id;
  std::weak_ptr<LinuxApp> weak = st.app->weak_from_this();
  MainThread::post([weak, id]() {
    if (auto self = weak.lock()) self->windows_.erase(id);
  });
}

gboolean LinuxApp::on_configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto& st = state_of(data);
  int scale = gtk_widget_get_scale_factor(widget);
  PhysicalSize size{static_cast<std::uint32_t>(e->width * scale),
                    static_cast<std::uint32_t>(e->height * scale)};
  PhysicalPosition pos{e->x * scale, e->y * scale};
  // The answer to a size asked for: that size, or what the constraints made
  // of it.
  if (st.size_asked == std::pair{e->width, e->height} || !(size == st.last_size)) {
    st.size_asked.reset();
  }
  // A configure event comes for moves and resizes alike; comparing with the last values fires what
  // changed. At scale 2, an event of 400 x 300 is stored as 800 x 600.
  if (!(size == st.last_size)) {
    st.last_size = size;
    WindowEvent ev = event_of(WindowEvent::Kind::Resized);
    ev.size = size;
    st.app->fire(st, ev);
  }
  if (!(pos == st.last_position)) {
    st.last_position = pos;
    WindowEvent ev = event_of(WindowEvent::Kind::Moved);
    ev.position = pos;
    st.app->fire(st, ev);
  }
  // FALSE lets GTK's own handling go on.
  return FALSE;
}

gboolean LinuxApp::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto& st = state_of(data);
  st.app->fire(st, event_of(WindowEvent::Kind::Focused));
  return FALSE;
}

gboolean LinuxApp::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto& st = state_of(data);
  st.app->fire(st, event_of(WindowEvent::Kind::Blurred));
  return FALSE;
}

gboolean LinuxApp::on_button_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
  // GDK adds an extra event of another type for double clicks, which is passed over here.
  if (ev->type == GDK_BUTTON_PRESS) {
    state_of(data).last_press = WinState::Press{ev->button, static_cast<gint>(ev->x_root),
                                                static_cast<gint>(ev->y_root), ev->time};
  }
  return FALSE;  // the page still gets the press
}

void LinuxApp::on_view_close(WebKitWebView*, gpointer data) {
  auto& st = state_of(data);
  if (!st.destroyed) gtk_widget_destroy(st.window);
}

}  // namespace vx::shell::linux_shell
