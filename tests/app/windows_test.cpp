/*
 * Checks the sizes and positions the program gives its windows, first as plain arithmetic and then
 * on windows built in the in-memory shell. The geometry tests pass monitor numbers straight to the
 * calculating functions. The window tests set the monitors on the app, build the main window or
 * the utility button, and read back its configuration, size or position. The builders reach the
 * app through a process-wide handle and look at the monitors while building, so both must be in
 * place before a window is created. Closing, resizing and failures are then followed through
 * window state, the exit code and the log.
 */
#include "program/windows.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.hpp"
#include "program/window_geometry.hpp"

namespace vx {
namespace {

using shell::Monitor;
using shell::memory::MemoryWindow;
using testing::AppFixture;

// The work area keeps its default values here; the cases without panels expect the whole monitor
// to count as usable then.
Monitor monitor(std::int32_t left, std::int32_t top, std::uint32_t w, std::uint32_t h,
                double scale = 1.0) {
  Monitor m;
  m.position = {left, top};
  m.size = {w, h};
  m.scale_factor = scale;
  return m;
}

// The logical width is the physical width divided by the scale, and the large size needs more than
// 1920 of it: 3840 / 2.0 = 1920 stays small, 1921 / 1.0 does not. Without a width, or with a scale
// of zero that cannot be divided by, the small size applies.
TEST(WindowGeometryTest, MainWindowSizeFollowsTheLogicalWidthOfThePrimaryMonitor) {
  struct Case {
    std::optional<std::uint32_t> width;
    double scale;
    LogicalSize expected;
  };
  const std::vector<Case> cases = {
      {2560, 2.0, {1303, 855}},  // logical 1280
      {2560, 1.0, {1380, 900}},  // logical 2560
      {1920, 1.0, {1303, 855}},  // exactly 1920 stays small
      {1921, 1.0, {1380, 900}},
      {3840, 2.0, {1303, 855}},  // logical 1920
      {std::nullopt, 1.0, {1303, 855}},
      {2560, 0.0, {1303, 855}},  // an unusable scale is no monitor
  };
  for (const auto& c : cases) {
    EXPECT_EQ(main_window_size(c.width, c.scale), c.expected)
        << (c.width ? *c.width : 0) << "@" << c.scale;
  }
}

// The button's top left corner lies at three quarters of the free width and 50 above the bottom.
// For 1920x1080 and a 60x60 button, x = (1920 - 60) * 3 / 4 = 1395 and y = 1080 - 60 - 50 = 970,
// each added to the monitor's origin. In the last case (100 - 161) * 3 / 4 = -45.75 becomes -45.
TEST(WindowGeometryTest, UtilityButtonSitsThreeQuartersAcrossAndFiftyAboveTheBottom) {
  struct Case {
    std::int32_t left, top;
    std::uint32_t width, height, w, h;
    PhysicalPoint expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 1920, 1080, 60, 60, {1395, 970}},
      {-1920, 0, 1920, 1080, 60, 60, {-525, 970}},  // a monitor left of the primary
      {100, 200, 1280, 800, 320, 60, {820, 890}},
      {0, 0, 100, 100, 161, 60, {-45, -10}},  // wider than the monitor: truncates toward zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utility_button_position(c.left, c.top, c.width, c.height, c.w, c.h), c.expected)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
  }
}

TEST(WindowGeometryTest, ResizeThrottleAcceptsOnlyAfterAHundredMilliseconds) {
  using std::chrono::milliseconds;
  // The times are made up rather than read from the clock, so a slow machine cannot change which
  // steps are accepted.
  const auto t0 = ResizeThrottle::Clock::time_point{} + std::chrono::hours(1);
  ResizeThrottle throttle(t0);
  struct Step {
    int at_ms;
    bool accepted;
  };
  // Measured from the last accepted resize (creation counts as one).
  const std::vector<Step> steps = {{50, false},  {100, true}, {150, false},
                                   {199, false}, {200, true}, {350, true}};
  // A refused resize does not restart the wait: 199 is refused, being 99 ms after the accepted
  // 100, and 200 is accepted one millisecond later.
  for (const auto& s : steps) {
    EXPECT_EQ(throttle.accept(t0 + milliseconds(s.at_ms)), s.accepted) << s.at_ms;
  }
  // Odd sizes show the rounding: 2001 / 2 = 1000.5 is written as 1001, and 1001 / 2 = 500.5 as
  // 501.
  EXPECT_EQ(resize_line(2001, 1001, 2.0), "[resize] physical=2001x1001 logical=1001x501");
}

class WindowsTest : public AppFixture {
 protected:
  void TearDown() override {
    // The resize test's sink refers to local variables of that test, so it must be removed before
    // anything else can report a resize.
    set_resize_line_sink(nullptr);
    AppFixture::TearDown();
  }
};

TEST_F(WindowsTest, MainWindowIsBuiltFramelessWithItsSizeAndHidesOnClose) {
  app_->set_primary_monitor(std::optional<Monitor>(monitor(0, 0, 2560, 1440, 1.0)));
  ASSERT_TRUE(create_main_window());
  auto main = app_->memory_window("main");
  ASSERT_NE(main, nullptr);
  auto config = main->config();
  EXPECT_EQ(config.url, shell::WindowUrl::app("index.html"));
  EXPECT_FALSE(config.decorations);
  EXPECT_TRUE(config.resizable);
  EXPECT_EQ(main->logical_size(), (shell::LogicalSize{1380, 900}));
  EXPECT_EQ(main->min_size(), (shell::LogicalSize{1303, 855}));

  // A close request only hides the window; the "destroyed" line must wait for the real destroy()
  // below.
  EXPECT_TRUE(main->request_close());
  EXPECT_FALSE(main->destroyed());
  EXPECT_FALSE(main->visible());
  EXPECT_FALSE(logs_.has("main mainwindow Window destroyed"));

  ASSERT_TRUE(main->destroy());
  EXPECT_EQ(logs_.count("main mainwindow Window destroyed"), 1u);
}

// A monitor with the desktop's panels taken off its work area.
Monitor with_work_area(Monitor m, std::int32_t left, std::int32_t top, std::uint32_t w,
                       std::uint32_t h) {
  m.work_area_position = {left, top};
  m.work_area_size = {w, h};
  return m;
}

// Width and height are each cut to the work area in logical units. With a top panel of 27 on
// 1366x768, the small size 1303x855 becomes 1303x741. The minimum size is cut as well, since a
// minimum larger than the screen would not let the window fit.
TEST_F(WindowsTest, MainWindowFitsTheWorkAreaOfThePrimaryMonitor) {
  struct Case {
    const char* screen;
    Monitor primary;
    shell::LogicalSize size, min_size;
  };
  const std::vector<Case> cases = {
      {"1280x800, no panels", monitor(0, 0, 1280, 800), {1280, 800}, {1280, 800}},
      {"1366x768, a top panel of 27",
       with_work_area(monitor(0, 0, 1366, 768), 0, 27, 1366, 741),
       {1303, 741},
       {1303, 741}},
      {"1920x1080, a bottom panel of 40",
       with_work_area(monitor(0, 0, 1920, 1080), 0, 0, 1920, 1040),
       {1303, 855},
       {1303, 855}},
      {"2560x1600 at scale 2 (1280x800 logical)",
       monitor(0, 0, 2560, 1600, 2.0),
       {1280, 800},
       {1280, 800}},
      {"2560x1440, room for the large size", monitor(0, 0, 2560, 1440), {1380, 900}, {1303, 855}},
  };
  for (const auto& c : cases) {
    app_->set_primary_monitor(std::optional<Monitor>(c.primary));
    ASSERT_TRUE(create_main_window()) << c.screen;
    auto main = app_->memory_window("main");
    EXPECT_EQ(main->logical_size(), c.size) << c.screen;
    EXPECT_EQ(main->min_size(), c.min_size) << c.screen;
    // The next round builds a window with the same label, so this one has to go first.
    ASSERT_TRUE(main->destroy());
  }
}

// Each close asks whether a tray host shows the icon: it may come or go
// while the program runs.
TEST_F(WindowsTest, ClosingTheMainWindowHidesItWithATrayHostAndQuitsWithoutOne) {
  ASSERT_TRUE(create_main_window());
  auto main = app_->memory_window("main");
  const char* quits = "main window closed without a tray host: the program quits";

  EXPECT_TRUE(main->request_close());
  EXPECT_FALSE(main->visible());
  EXPECT_FALSE(app_->exit_code());
  EXPECT_FALSE(logs_.has(quits));

  app_->memory_tray().set_available(false);
  // The first close hid the window, so it is shown again before the second close request.
  ASSERT_TRUE(main->show());
  EXPECT_TRUE(main->request_close());
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_EQ(logs_.count(quits), 1u);
  // The run's end takes the window down, not the close.
  EXPECT_FALSE(main->destroyed());
  EXPECT_FALSE(logs_.has("main mainwindow Window destroyed"));
}

TEST_F(WindowsTest, MainWindowWithoutPrimaryMonitorOrWithRefusedBuildFails) {
  // A failed monitor query does not stop the build: the error reported is the refusal of the
  // window itself. The refusal holds for one attempt, so the second build succeeds and falls back
  // to the small size.
  app_->set_primary_monitor(shell::shell_err("no display"));
  app_->fail_next_create_window("refused");
  auto r = create_main_window();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppError::Kind::WindowError);
  EXPECT_EQ(r.error().detail(), "refused");

  ASSERT_TRUE(create_main_window());
  EXPECT_EQ(app_->memory_window("main")->logical_size(), (shell::LogicalSize{1303, 855}));
}

TEST_F(WindowsTest, ResizeLinesAreThrottled) {
  std::vector<std::string> lines;
  std::mutex m;
  set_resize_line_sink([&](const std::string& l) {
    std::lock_guard lock(m);
    lines.push_back(l);
  });
  ASSERT_TRUE(create_main_window());
  auto main = app_->memory_window("main");
  main->set_scale(2.0);

  // Creation counts as an accepted resize, so the first one reported must come more than 100 ms
  // after it. The later pause of 150 ms ends the wait that the first line began.
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  main->fire_resized(2000, 1000);
  main->fire_resized(2010, 1010);  // at once: ignored
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  main->fire_resized(2020, 1020);

  std::lock_guard lock(m);
  EXPECT_EQ(lines, (std::vector<std::string>{"[resize] physical=2000x1000 logical=1000x500",
                                             "[resize] physical=2020x1020 logical=1010x510"}));
}

TEST_F(WindowsTest, UtilityButtonIsBuiltFromTheSecondTableEntryAndPlacedOnTheFirstMonitor) {
  app_->set_monitors(
      std::vector<Monitor>{monitor(-1920, 0, 1920, 1080), monitor(0, 0, 2560, 1440)});
  ASSERT_TRUE(create_button_utility_window());
  auto button = app_->memory_window("utilitybutton");
  ASSERT_NE(button, nullptr);
  auto config = button->config();
  EXPECT_EQ(config.url, shell::WindowUrl::app("utilityButton.html"));
  EXPECT_TRUE(config.always_on_top);
  EXPECT_TRUE(config.transparent);
  EXPECT_FALSE(config.resizable);
  // The first monitor in the list decides, even though it lies left of the origin: -1920 + 1395 =
  // -525.
  EXPECT_EQ(button->position(), (shell::PhysicalPosition{-525, 970}));

  EXPECT_TRUE(button->request_close());
  EXPECT_FALSE(button->destroyed());
  EXPECT_FALSE(button->visible());
  ASSERT_TRUE(button->destroy());
  EXPECT_TRUE(logs_.has("utilitybutton  Window destroyed"));
}

// The placement rule's point, then moved up or in until the button lies in
// the work area of its monitor.
TEST_F(WindowsTest, UtilityButtonLiesInsideTheWorkAreaOfTheFirstMonitor) {
  struct Case {
    const char* screen;
    Monitor first;
    shell::PhysicalPosition expected;
  };
  const std::vector<Case> cases = {
      {"1920x1080, a bottom panel of 40: already inside",
       with_work_area(monitor(0, 0, 1920, 1080), 0, 0, 1920, 1040),
       {1395, 970}},
      {"1280x800, a bottom panel of 80", with_work_area(monitor(0, 0, 1280, 800), 0, 0, 1280, 720),
       {915, 660}},
      {"1366x768, a dock of 1000 on the right",
       with_work_area(monitor(0, 0, 1366, 768), 0, 0, 366, 768),
       {306, 658}},
      {"left of the primary, a bottom panel of 100",
       with_work_area(monitor(-1920, 0, 1920, 1080), -1920, 0, 1920, 980),
       {-525, 920}},
      {"2560x1600 at scale 2: a 120 px button, a panel of 100 px",
       with_work_area(monitor(0, 0, 2560, 1600, 2.0), 0, 0, 2560, 1500),
       {1830, 1380}},
  };
  // With 1280x800 the rule gives y = 800 - 60 - 50 = 690, but the work area ends at 720, so the
  // button moves up to 720 - 60 = 660. At scale 2 the button measures 120 physical pixels, and y
  // goes from 1430 to 1500 - 120 = 1380. The second monitor starts at 4000, so picking it by
  // mistake would show in x.
  for (const auto& c : cases) {
    app_->set_monitors(std::vector<Monitor>{c.first, monitor(4000, 0, 2560, 1440)});
    ASSERT_TRUE(create_button_utility_window()) << c.screen;
    auto button = app_->memory_window("utilitybutton");
    EXPECT_EQ(button->position(), c.expected) << c.screen;
    ASSERT_TRUE(button->destroy());
  }
}

TEST_F(WindowsTest, UtilityButtonWithoutMonitorListStaysUnplacedAndUnhandled) {
  app_->set_monitors(shell::shell_err("no monitors"));
  // The window is still made when the monitors cannot be listed, but it gets no position and no
  // event handlers.
  ASSERT_TRUE(create_button_utility_window());
  auto button = app_->memory_window("utilitybutton");
  EXPECT_FALSE(button->position().has_value());
  EXPECT_EQ(button->handler_count(), 0u);
  auto rec = logs_.find("create_button_utility_window all_monitors Error ");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->object, (nlohmann::json{{"error", "no monitors"}}));
}

TEST_F(WindowsTest, UtilityButtonNeedsATableOfTwoEntries) {
  // The button's settings are the second entry of the window table. With only the first entry
  // present the builder reports an internal error and leaves no window behind.
  auto small = std::make_shared<shell::memory::MemoryApp>(
      std::vector<shell::WindowConfig>{build_application_context().windows[0]});
  ASSERT_TRUE(set_app_handle(small));
  auto r = create_button_utility_window();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppError::Kind::InternalError);
  EXPECT_EQ(small->windows().size(), 0u);
}

TEST_F(WindowsTest, WithoutApplicationHandleWindowsAreNotMade) {
  reset_app_handle_for_tests();
  auto r = create_main_window();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail(), "create_main_window get_app_handle not initilised Error");
  // The logged line ends with a space that the error's detail does not have.
  EXPECT_TRUE(logs_.has("create_main_window get_app_handle not initilised Error "));
}

TEST_F(WindowsTest, SplashScreenIsHiddenNotClosed) {
  hide_splashscreen();
  EXPECT_TRUE(logs_.has("no splashscreen window"));

  // The first call found no window and only logged that. From here on the window exists: it is
  // hidden but kept, and a hide that fails is logged with its cause instead of being returned.
  auto& s = splash();
  hide_splashscreen();
  EXPECT_FALSE(s.visible());
  EXPECT_FALSE(s.destroyed());
  EXPECT_TRUE(logs_.has("splashscreen closed"));

  s.fail_hide("busy");
  hide_splashscreen();
  auto rec = logs_.find("splashscreen close error");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->object, (nlohmann::json{{"error", "busy"}}));
}

}  // namespace
}  // namespace vx
