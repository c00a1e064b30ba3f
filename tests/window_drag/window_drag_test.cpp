// A move drag starts from the last button press in the window's view, as a
// title bar's drag area asks for it (real GTK on a display of its own, so no
// other test's window lies over the press; the pointer is driven with xdotool
// through XTest). Without a window manager GTK moves the window itself,
// following the pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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

bool pointer(const std::string& steps) {
  return std::system(("xdotool " + steps + " >/dev/null 2>&1").c_str()) == 0;
}

bool wait_position(Window& w, PhysicalPosition want, PhysicalPosition& got) {
  for (int i = 0; i < 200; ++i) {
    if (auto p = w.outer_position()) {
      got = *p;
      if (got == want) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool drag_once_pressed(Window& w) {
  for (int i = 0; i < 250; ++i) {
    if (w.start_dragging()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(WindowDragTest, StartDraggingMovesTheWindowFromTheLastPress) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) VX_MISSING_COMPONENT("no xdotool");
  vx::test_support::XvfbDisplay display;
  if (!display.ready()) VX_MISSING_COMPONENT("no Xvfb");
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("drag");
  o.single_instance = false;
  o.assets = standin_assets();
  auto app = make_linux_app(std::move(o));
  int rc = run_with(*app, [&](App& a) {
    WindowConfig c = page_window("main", "index.html");
    c.decorations = false;
    c.x = 100;
    c.y = 100;
    auto made = a.create_window(c);
    ASSERT_TRUE(made);
    Window& w = **made;
    ASSERT_TRUE(wait_until_page(w, "return document.readyState === 'complete';"));
    PhysicalPosition at;
    ASSERT_TRUE(wait_position(w, {100, 100}, at)) << at.x << "," << at.y;

    // Nothing to drag from before a press.
    auto refused = w.start_dragging();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no button press to drag from");

    ASSERT_TRUE(pointer("mousemove 200 150 mousedown 1"));
    // The press reaches the view in its own time on a busy machine; until it
    // has, the drag is refused as above.
    ASSERT_TRUE(drag_once_pressed(w));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(pointer("mousemove 260 190"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(pointer("mousemove 300 250"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(pointer("mouseup 1"));
    EXPECT_TRUE(wait_position(w, {200, 200}, at)) << at.x << "," << at.y;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
