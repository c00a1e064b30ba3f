// Fitting a window to its monitor's work area: the arithmetic both shells use.
#include "platform/shell/work_area.hpp"

#include <gtest/gtest.h>

namespace vx::shell {
namespace {

// An empty `work` stands for a monitor that reports no work area; the whole monitor is then the
// area to fit to.
Monitor screen(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
               PhysicalRect work = {}, double scale = 1.0) {
  return Monitor{"m", {x, y}, {w, h}, work.position, work.size, scale};
}

TEST(WorkAreaTest, SizesAreCappedToTheWorkAreaInLogicalPixels) {
  struct Case {
    const char* what;
    Monitor m;
    LogicalSize asked, got;
  };
  // Width and height are capped separately: in 1366x741 the width 1303 stays and the height 855
  // drops to 741. At scale 2 a 1367x769 monitor is 683.5x384.5 logical, cut to 683x384 because
  // rounding up would pass the edge.
  const std::vector<Case> cases = {
      {"fits", screen(0, 0, 1920, 1080), {1303, 855}, {1303, 855}},
      {"1280x800", screen(0, 0, 1280, 800), {1303, 855}, {1280, 800}},
      {"1366x768 with a top panel", screen(0, 0, 1366, 768, {{0, 27}, {1366, 741}}),
       {1303, 855}, {1303, 741}},
      {"scale 2: physical halves", screen(0, 0, 2560, 1600, {}, 2.0), {1303, 855}, {1280, 800}},
      {"an odd physical width at scale 2 rounds down", screen(0, 0, 1367, 769, {}, 2.0),
       {1303, 855}, {683, 384}},
      {"no size reported: nothing to fit to", screen(0, 0, 0, 0), {1303, 855}, {1303, 855}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_to_work_area(c.asked, c.m), c.got) << c.what;
}

TEST(WorkAreaTest, PositionsMoveTheLeastToLieInside) {
  const Monitor left = screen(-1920, 0, 1920, 1080, {{-1920, 0}, {1920, 1040}});
  struct Case {
    const char* what;
    PhysicalPosition asked;
    PhysicalSize outer;
    PhysicalPosition got;
  };
  // The area spans x -1920 to 0 and y 0 to 1040. Bottom case: 900 + 300 = 1200 passes 1040, so y
  // becomes 1040 - 300 = 740. Right case: -100 + 400 = 300 passes 0, so x becomes -400. When both
  // edges cannot fit, the top-left one wins.
  const std::vector<Case> cases = {
      {"inside stays", {-1000, 100}, {400, 300}, {-1000, 100}},
      {"over the bottom panel moves up", {-1000, 900}, {400, 300}, {-1000, 740}},
      {"past the right edge moves left", {-100, 100}, {400, 300}, {-400, 100}},
      {"past the left edge moves right", {-2500, -50}, {400, 300}, {-1920, 0}},
      {"larger than the area keeps to its top-left", {-1500, 500}, {2500, 1200}, {-1920, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(move_into_work_area(c.asked, c.outer, left), c.got) << c.what;
  }
}

TEST(WorkAreaTest, APointBelongsToItsMonitorOrTheNearest) {
  const std::vector<Monitor> monitors = {screen(0, 0, 1920, 1080), screen(-1280, 0, 1280, 800)};
  EXPECT_EQ(monitor_at(monitors, {10, 10})->position.x, 0);
  EXPECT_EQ(monitor_at(monitors, {-1, 799})->position.x, -1280);
  // The point is 10 pixels from the right monitor but about 200 below the left one, so the nearer
  // right one is taken.
  EXPECT_EQ(monitor_at(monitors, {-10, 1000})->position.x, 0);  // below the left one's bottom
  EXPECT_EQ(monitor_at(monitors, {-3000, 0})->position.x, -1280);
  // Without monitors there is no nearest one, and the answer is empty.
  EXPECT_FALSE(monitor_at({}, {0, 0}));
}

TEST(WorkAreaTest, AConfigurationFitsTheMonitorItOpensOn) {
  const Monitor m = screen(0, 0, 2732, 1536, {{0, 54}, {2732, 1482}}, 2.0);  // 1366x768 at 2
  WindowConfig c;
  c.width = 1303;
  c.height = 855;
  c.min_width = 1303;
  c.min_height = 855;
  c.x = 200;
  c.y = 10;
  // The area is 1366x741 logical. The minimum height has to drop to 741 together with the height,
  // or it would still ask for 855.
  fit_config_to_monitor(c, m);
  EXPECT_EQ((LogicalSize{c.width, c.height}), (LogicalSize{1303, 741}));
  EXPECT_EQ((LogicalSize{*c.min_width, *c.min_height}), (LogicalSize{1303, 741}));
  // 1366 - 1303 = 63 logical to spare on the right; the panel's 27 on top.
  EXPECT_EQ(*c.x, 63);
  EXPECT_EQ(*c.y, 27);

  WindowConfig open;  // no position: the shell places it; no minimum to cap
  open.width = 360;
  open.height = 420;
  fit_config_to_monitor(open, m);
  EXPECT_FALSE(open.x);
  EXPECT_FALSE(open.min_width);
  EXPECT_EQ(open.width, 360);
}

}  // namespace
}  // namespace vx::shell
