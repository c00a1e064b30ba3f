/*
 * Checks the tray in three ways: the menu as plain data, the icon and menu handlers called
 * directly, and a quit click delivered while the main loop runs. Effects are read from the
 * captured log records and from in-memory windows looked up by label. Tests that act on a window
 * therefore create it first, and one leaves it out to reach the not-found path.
 */
#include "program/tray.hpp"

#include <gtest/gtest.h>

#include <future>

#include "app_fixture.hpp"
#include "program/windows.hpp"

namespace vx {
namespace {

using shell::TrayEvent;
using testing::AppFixture;

class TrayTest : public AppFixture {};

TEST(TrayMenuTest, FiveItemsWithQuitFirst) {
  auto items = tray_menu_items();
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& i : items) {
    EXPECT_TRUE(i.enabled);
    got.emplace_back(i.id, i.label);
  }
  // Compared as an ordered list, so a moved item fails just as a changed id or label does.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"quit", "Quit"},
                     {"hidemain", "Hide Main Window"},
                     {"showmain", "Show Main Window"},
                     {"hideutility", "Hide Utility Window"},
                     {"showutility", "Show Utility Window"}}));
}

// The kind of event decides whether there is a record and the button decides its text. Down and Up
// of the left button expect the same message, so the button state plays no part.
TEST_F(TrayTest, ClicksOnTheIconAreLoggedByButtonOnly) {
  struct Case {
    TrayEvent::Kind kind;
    TrayEvent::Button button;
    TrayEvent::ButtonState state;
    std::optional<std::string> record;
  };
  const std::vector<Case> cases = {
      {TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Down,
       "main system tray received a left click"},
      {TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::ButtonState::Up,
       "main system tray received a left click"},
      {TrayEvent::Kind::Click, TrayEvent::Button::Right, TrayEvent::ButtonState::Up,
       "main system tray received a right click"},
      {TrayEvent::Kind::Click, TrayEvent::Button::Middle, TrayEvent::ButtonState::Up,
       "main system tray received a middle click"},
      {TrayEvent::Kind::DoubleClick, TrayEvent::Button::Left, TrayEvent::ButtonState::Up, {}},
      {TrayEvent::Kind::Enter, TrayEvent::Button::Left, TrayEvent::ButtonState::Up, {}},
      {TrayEvent::Kind::Leave, TrayEvent::Button::Left, TrayEvent::ButtonState::Up, {}},
  };
  for (const auto& c : cases) {
    // The whole message list is compared, so lines from earlier cases must be gone.
    logs_.clear();
    on_tray_icon_event({c.kind, c.button, c.state});
    if (c.record) {
      EXPECT_EQ(logs_.messages(), std::vector<std::string>{*c.record});
    } else {
      EXPECT_TRUE(logs_.messages().empty());
    }
  }
}

TEST_F(TrayTest, ShowMainBeforeItExistsOnlySaysSo) {
  on_menu_event(app_, "showmain");
  // The click is logged before the window is looked up, which fixes the order of the two messages.
  EXPECT_EQ(logs_.messages(), (std::vector<std::string>{"main  menu item showmain clicked",
                                                        "Main window not found"}));
}

TEST_F(TrayTest, HideAndShowActOnTheWindowsByLabel) {
  ASSERT_TRUE(create_main_window());
  ASSERT_TRUE(create_button_utility_window());
  auto main = app_->memory_window("main");
  auto button = app_->memory_window("utilitybutton");

  on_menu_event(app_, "hideutility");
  EXPECT_FALSE(button->visible());
  on_menu_event(app_, "showutility");
  EXPECT_TRUE(button->visible());
  EXPECT_TRUE(button->focused());

  on_menu_event(app_, "hidemain");
  EXPECT_FALSE(main->visible());
  on_menu_event(app_, "showmain");
  EXPECT_TRUE(main->visible());
  EXPECT_TRUE(main->focused());
}

TEST_F(TrayTest, AFailedShowIsLoggedAndStillFollowedByTheFocus) {
  ASSERT_TRUE(create_main_window());
  auto main = app_->memory_window("main");
  ASSERT_TRUE(main->hide());
  main->fail_show("cannot map");
  logs_.clear();
  on_menu_event(app_, "showmain");
  auto rec = logs_.find("Error showing main window");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->level, LogLevel::Error);
  EXPECT_EQ(rec->object, (nlohmann::json{{"error", "cannot map"}}));
  // The focus is still requested after the failed show, so the error must not end the handler
  // early.
  EXPECT_TRUE(main->focused());
}

TEST_F(TrayTest, UnknownItemsDoNothing) {
  on_menu_event(app_, "settings");
  // Not even the "clicked" record is written for an id the menu does not have.
  EXPECT_TRUE(logs_.messages().empty());
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(TrayTest, QuitEndsTheRunWithExitCodeZero) {
  std::promise<int> code;
  // run blocks until the app exits, so it needs its own thread; the test goes on only once the
  // loop reports that it is running.
  std::thread loop([&] { code.set_value(app_->run({})); });
  while (!app_->running()) std::this_thread::yield();
  ASSERT_TRUE(create_main_window());  // a window is shown meanwhile
  // This test does not go through setup_app, so it connects the tray to the handler itself, before
  // the click.
  app_->memory_tray().on_menu_event([this](const std::string& id) { on_menu_event(app_, id); });
  app_->memory_tray().click_menu_item("quit");
  // The future may be taken after the loop has already ended, since the promise keeps the value.
  auto f = code.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  loop.join();
  EXPECT_TRUE(logs_.has("main  menu item quit clicked"));
}

}  // namespace
}  // namespace vx
