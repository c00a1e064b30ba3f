// The main window as the program opens it, on real GTK: on a screen smaller
// than its wanted size its outer frame lies inside the monitor's work area.
// Each screen is an Xvfb of that size in a child process of its own, since
// GTK keeps the first display a process opens.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "program/windows.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "platform/shell/work_area.hpp"
#include "support/missing_component.hpp"
#include "support/private_display.hpp"
#include "support/shell_runs.hpp"
#include "support/standin_assets.hpp"
#include "session/app_handle.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;

namespace {

struct Screen {
  const char* xvfb_screen;
  const char* gdk_scale;
  PhysicalSize expected;  // the wanted 1303 x 855 logical, capped to the screen
};

std::string frame_text(PhysicalPosition p, PhysicalSize s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "+" + std::to_string(p.x) +
         "+" + std::to_string(p.y);
}

// In the child: opens the main window and gives what is wrong, or nothing.
std::string main_window_problem(const Screen& screen) {
  vx::test_support::XvfbDisplay display(screen.xvfb_screen);
  if (!display.ready()) return "no Xvfb";
  setenv("GDK_SCALE", screen.gdk_scale, 1);
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("fit");
  o.single_instance = false;
  o.assets = standin_assets();
  auto app = make_linux_app(std::move(o));
  if (!vx::set_app_handle(app)) return "no application handle";
  std::string problem = "the window did not settle";
  run_with(*app, [&](App& a) {
    if (auto made = vx::create_main_window(); !made) {
      problem = "create_main_window: " + made.error().display();
      return;
    }
    auto w = a.get_window("main");
    // Mapped, and the frame the server reports has the size asked for.
    PhysicalPosition at;
    PhysicalSize size;
    for (int i = 0; i < 250; ++i) {
      auto p = w->outer_position();
      auto s = w->outer_size();
      auto shown = w->is_visible();
      if (p && s && shown && *shown) {
        at = *p;
        size = *s;
        if (size == screen.expected) break;
      }
      std::this_thread::sleep_for(20ms);
    }
    auto monitor = w->current_monitor();
    if (!monitor || !*monitor) {
      problem = "no monitor";
      return;
    }
    const PhysicalRect area = work_area_of(**monitor);
    const bool inside =
        at.x >= area.position.x && at.y >= area.position.y &&
        std::int64_t{at.x} + size.width <= std::int64_t{area.position.x} + area.size.width &&
        std::int64_t{at.y} + size.height <= std::int64_t{area.position.y} + area.size.height;
    problem.clear();
    if (!inside || size != screen.expected) {
      problem = "frame " + frame_text(at, size) + ", work area " +
                frame_text(area.position, area.size) + ", expected size " +
                std::to_string(screen.expected.width) + "x" +
                std::to_string(screen.expected.height);
    }
  });
  vx::reset_app_handle_for_tests();
  return problem;
}

TEST(MainWindowFitTest, TheFrameLiesInsideTheWorkAreaOfASmallScreen) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) VX_MISSING_COMPONENT("no Xvfb");
  const Screen screens[] = {
      {"1280x800x24", "1", {1280, 800}},
      {"1366x768x24", "1", {1303, 768}},
      {"2560x1600x24", "2", {2560, 1600}},  // 1280 x 800 logical
  };
  for (const auto& screen : screens) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string problem = main_window_problem(screen);
      if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", screen.xvfb_screen, problem.c_str());
      std::fflush(nullptr);
      _exit(problem.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << screen.xvfb_screen << " (the child's reason is on the error stream)";
  }
}

}  // namespace
