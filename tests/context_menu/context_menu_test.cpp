// A right click in our windows: in an editable field the menu holds only the
// editing items, anywhere else no menu comes up. Real GTK and WebKit on a
// display of their own, so that no other test's window lies under the
// pointer; the clicks are XTest ones through xdotool. The window shows an
// outside page in a private view, as the credential web view does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/linux/linux_app.hpp"
#include "support/missing_component.hpp"
#include "support/page_scripts.hpp"
#include "support/private_display.hpp"
#include "support/shell_runs.hpp"
#include "support/standin_assets.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "context-menu-test";

// A field at the top left, plain text below it; no margins, so page and
// window coordinates agree.
constexpr const char* kPage =
    "data:text/html,<body style='margin:0'>"
    "<input id='f' style='position:absolute;left:20px;top:20px;width:200px;height:30px'>"
    "<p style='position:absolute;left:20px;top:150px;margin:0'>plain text here</p></body>";

// What reached the handler that runs after the shell's: one list of stock
// actions per menu that was still to be shown.
struct Seen {
  std::mutex mutex;
  std::vector<std::vector<WebKitContextMenuAction>> menus;

  std::size_t count() {
    std::lock_guard lock(mutex);
    return menus.size();
  }
};

gboolean record_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                     gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  std::vector<WebKitContextMenuAction> actions;
  for (GList* it = webkit_context_menu_get_items(menu); it != nullptr; it = it->next) {
    actions.push_back(
        webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(it->data)));
  }
  std::lock_guard lock(seen->mutex);
  seen->menus.push_back(std::move(actions));
  return TRUE;  // never pops up: a shown menu would hold the pointer
}

// The view of our test window, found as any GTK program would find it.
WebKitWebView* test_view() {
  WebKitWebView* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it != nullptr; it = it->next) {
    GtkWindow* w = GTK_WINDOW(it->data);
    const char* title = gtk_window_get_title(w);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    if (title != nullptr && std::string(title) == kTitle && child != nullptr &&
        WEBKIT_IS_WEB_VIEW(child)) {
      found = WEBKIT_WEB_VIEW(child);
    }
  }
  g_list_free(all);
  return found;
}

bool xdotool(const std::string& steps) {
  return std::system(("xdotool " + steps + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ContextMenuTest, OnlyAnEditableFieldGetsAMenuAndOnlyItsEditingItems) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) VX_MISSING_COMPONENT("no xdotool");
  vx::test_support::XvfbDisplay display;
  if (!display.ready()) VX_MISSING_COMPONENT("no Xvfb");
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("menu");
  o.single_instance = false;
  o.assets = standin_assets();
  auto app = make_linux_app(std::move(o));
  Seen seen;
  int rc = run_with(*app, [&](App& a) {
    WindowConfig c;
    c.label = "launchwebview";
    c.url = WindowUrl::external(kPage);
    c.title = kTitle;
    c.width = 400;
    c.height = 300;
    c.x = 0;
    c.y = 0;
    c.decorations = false;
    c.incognito = true;
    c.bridge = false;
    auto made = a.create_window(c);
    ASSERT_TRUE(made);
    Window& w = **made;
    ASSERT_TRUE(wait_until_page(
        w, "return document.readyState === 'complete' && !!document.getElementById('f');"));

    std::promise<bool> connected;
    a.post([&]() {
      WebKitWebView* view = test_view();
      if (view != nullptr) g_signal_connect(view, "context-menu", G_CALLBACK(&record_menu), &seen);
      connected.set_value(view != nullptr);
    });
    ASSERT_TRUE(connected.get_future().get());

    // Plain text first, then the field: events arrive in order, so a menu of
    // the first click would be the first one seen.
    ASSERT_TRUE(xdotool("mousemove 60 158 click 3"));
    ASSERT_TRUE(xdotool("mousemove 60 35 click 3"));
    for (int i = 0; i < 250 && seen.count() == 0; ++i) std::this_thread::sleep_for(20ms);
  });
  EXPECT_EQ(rc, 0);
  std::lock_guard lock(seen.mutex);
  ASSERT_EQ(seen.menus.size(), 1u) << "the plain area must show no menu, the field one";
  EXPECT_EQ(seen.menus[0],
            (std::vector<WebKitContextMenuAction>{
                WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
}

}  // namespace
