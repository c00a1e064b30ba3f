// A bare WebKitGTK program for comparison with the desktop shell: the main
// window and the small utility button window on one small page, with the same
// memory settings (no DMA-BUF renderer, hardware acceleration never, the
// second view sharing the first one's web process). Prints
// "page-loaded <label>" when a page has loaded; ends on SIGTERM, SIGINT or
// when its standard input closes.
//   bare_webkit --round-trip N   the floor of a page-to-native round trip: the
//                                page awaits N script messages answered at
//                                once; prints p50/p99 of the gaps between
//                                arrivals in microseconds, then ends.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs in one of two modes chosen by main. By default it opens two views, the second related to
// the first, and stays in the GTK loop until a signal, the end of standard input or the closing of
// a window stops it. With --round-trip it opens one view whose script posts messages to
// on_round_trip_message, which stamps each arrival in a RoundTrip owned by round_trip; the
// statistics are worked out after the loop has ended. Callbacks run on the thread of the GTK loop,
// so the shared state needs no lock.
constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bare</title>"
    "<style>body{font-family:sans-serif;margin:2em}</style></head>"
    "<body><h1>Bare</h1><p>One small page.</p></body></html>";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer label) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("page-loaded %s\n", static_cast<const char*>(label));
  // Standard output is fully buffered when it is a pipe, so without the flush a waiting reader
  // would see the line only at exit.
  std::fflush(stdout);
}

// GLib calls this from the main loop and not in signal context, which is why it may call into GTK.
gboolean on_quit_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean on_stdin(gint, GIOCondition condition, gpointer) {
  char buf[64];
  // Input is read only to be thrown away: left unread, it would keep the descriptor ready and the
  // loop spinning. With 150 bytes waiting, three calls take 64, 64 and 22; at the end of input
  // read returns 0 and the program quits.
  if ((condition & G_IO_IN) != 0 && read(0, buf, sizeof buf) > 0) return G_SOURCE_CONTINUE;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

GtkWidget* open_window(const char* label, int width, int height, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), label);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  // Closing either window ends the whole program, not just that window.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The signal keeps the bare pointer, so the label must outlive the view; both callers pass
  // string literals. The handler is connected before the load starts, so the finished event cannot
  // be missed.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), const_cast<char*>(label));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  return window;
}

// Lives on the stack of round_trip, which stays in gtk_main for as long as the handler writes
// here.
struct RoundTrip {
  std::size_t calls = 0;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
};

gboolean on_round_trip_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto& rt = *static_cast<RoundTrip*>(data);
  // The time is taken before the answer is built, so the cost of answering message i falls in the
  // gap that ends with message i + 1.
  rt.arrivals.push_back(std::chrono::steady_clock::now());
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "{}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (rt.arrivals.size() == rt.calls) gtk_main_quit();
  // TRUE tells WebKit that the message has been handled and its reply taken care of.
  return TRUE;
}

// Takes a copy because it sorts, and needs at least one value, since size() - 1 would wrap on an
// empty vector. The rank is rounded to the nearest index: with 5 values, p 0.5 gives 2.5, cut to
// index 2, and p 0.99 gives 4.46, cut to index 4.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

int round_trip(std::size_t calls, WebKitSettings* settings) {
  RoundTrip rt;
  rt.calls = calls;
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bench", nullptr);
  // The detail after the double colon must match the registered name, which is also the name the
  // page uses under messageHandlers.
  g_signal_connect(ucm, "script-message-with-reply-received::bench",
                   G_CALLBACK(on_round_trip_message), &rt);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                            "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The await lets the next message go only once the previous answer is back, so a single message
  // is under way at a time and the gap between two arrivals is one full round trip.
  std::string page =
      "<!doctype html><html><body><script>"
      "window.addEventListener('load', async function () {"
      "  const h = window.webkit.messageHandlers.bench;"
      "  for (let i = 0; i < " +
      std::to_string(calls) +
      "; i++) JSON.parse(await h.postMessage(JSON.stringify({kind: 'invoke', cmd: 'ping', "
      "args: {i: i}})));"
      "});</script></body></html>";
  webkit_web_view_load_html(view, page.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  std::vector<double> gaps;
  // N arrivals give N - 1 gaps. Starting at 1 leaves out the time to load the page; a single
  // arrival has no gap, and the function then returns 1 without printing.
  for (std::size_t i = 1; i < rt.arrivals.size(); ++i) {
    gaps.push_back(
        std::chrono::duration<double, std::micro>(rt.arrivals[i] - rt.arrivals[i - 1]).count());
  }
  if (gaps.empty()) return 1;
  std::printf("round-trip p50_us %.1f p99_us %.1f\n", percentile(gaps, 0.5),
              percentile(gaps, 0.99));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a value the caller has already set. This comes before any view
  // exists because the web process inherits the environment when it is started.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // gtk_init has already removed the options GTK knows from argv, so the count covers only what is
  // left.
  if (argc == 3 && std::string(argv[1]) == "--round-trip") {
    int code = round_trip(static_cast<std::size_t>(std::stoul(argv[2])), settings);
    g_object_unref(settings);
    return code;
  }
  auto* main_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  auto* button_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main_view, "settings", settings, nullptr));
  // The views hold their own references to the settings.
  g_object_unref(settings);

  open_window("main", 1303, 855, main_view);
  GtkWidget* button = open_window("utilitybutton", 60, 60, button_view);
  gtk_window_set_decorated(GTK_WINDOW(button), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(button), TRUE);

  g_unix_signal_add(SIGTERM, on_quit_signal, nullptr);
  g_unix_signal_add(SIGINT, on_quit_signal, nullptr);
  // G_IO_HUP and G_IO_ERR are watched too, because a closed pipe may report no readable input;
  // on_stdin then quits without reading.
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  return 0;
}
