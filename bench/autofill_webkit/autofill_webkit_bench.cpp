// The autofill engine against its baseline in WebKitGTK: one web view with
// the engine's page-test bundle (generated/autofill/autofill_engine_surface.js,
// the shipped engine with its functions reachable) injected at document start, and the benchmark page's work (bench_page.js, shared
// with the Chromium driver). WebKit rounds its clock to 1 ms, so passes are
// timed in batches. Needs a display (xvfb-run). Run by hand:
//   autofill_webkit_bench <autofill_engine_surface.js> <bench_page.js> [rounds]
// Prints one line per page size: fields, engine and baseline milliseconds per
// pass (medians), their ratio and the keys the engine filled.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Bench {
  std::string work;
  int status = 1;
};

std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void on_result(GObject* view, GAsyncResult* result, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "bench failed: %s\n", error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    g_free(text);
    g_object_unref(value);
    bench->status = 0;
  }
  gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* bench = static_cast<Bench*>(data);
  webkit_web_view_evaluate_javascript(view, bench->work.data(),
                                      static_cast<gssize>(bench->work.size()), nullptr, nullptr,
                                      nullptr, &on_result, bench);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <autofill_engine_surface.js> <bench_page.js> [rounds]\n", argv[0]);
    return 2;
  }
  std::string engine = read_file(argv[1]);
  std::string page = read_file(argv[2]);
  if (engine.empty() || page.empty()) {
    std::fprintf(stderr, "cannot read the engine or the bench page\n");
    return 2;
  }
  int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  gtk_init(&argc, &argv);

  Bench bench;
  // Batches of 20 passes on 100 fields and 3 on 1,000: each timed window is
  // well above WebKit's 1 ms clock step.
  // An entry call with no data gives the engine its host, as a launch does.
  bench.work =
      "(() => {" + page +
      "\nwindow.__vormilexAutofill__({}, 'none', '', location.hostname);\nconst rows = "
      "vxBenchAll(" +
      std::to_string(rounds) +
      ", 20, 3);\nreturn rows.map((r) => `fields ${r.fields}  engine ${r.engine_ms} ms  "
      "baseline ${r.baseline_ms} ms  ratio ${r.ratio}  filled ${r.filled}`).join('\\n');\n})()";

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(engine.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &bench);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body><div id=\"root\"></div></body></html>",
                            "http://127.0.0.1/");
  gtk_widget_show_all(window);
  gtk_main();
  return bench.status;
}
