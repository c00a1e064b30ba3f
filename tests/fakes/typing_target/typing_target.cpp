// Typing target for the Ctrl+click tests: one GTK window at the top left of
// the screen holding a text view that has the keyboard focus. Prints "READY"
// once it is shown and focused, then "TEXT <hex of the UTF-8 text>" after
// every change of the text, each on a line of its own.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

void report_text(GtkTextBuffer* buffer, gpointer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  std::string hex;
  char byte[3];
  for (const char* p = text; *p; ++p) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*p));
    hex += byte;
  }
  g_free(text);
  std::printf("TEXT %s\n", hex.c_str());
  std::fflush(stdout);
}

gboolean announce_ready(gpointer window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Without a window manager nobody else gives the focus.
  gdk_window_focus(gdk, GDK_CURRENT_TIME);
  // A round trip, so the server has given the focus before the test hears.
  gdk_display_sync(gdk_window_get_display(gdk));
  std::printf("READY\n");
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed",
                   G_CALLBACK(report_text), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  g_timeout_add(300, announce_ready, window);
  gtk_main();
  return 0;
}
