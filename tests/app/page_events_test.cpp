/*
 * Exercises the helpers that pass events, desktop notifications, autostart changes and logouts on
 * to the application. They find the application through a global handle, so the tests cover both a
 * handle that is set and one that was reset. Results are read from the in-memory shell and from
 * the captured log records.
 */
#include "session/page_events.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "commands/logout_start.hpp"

namespace vx {
namespace {

using testing::AppFixture;

class PageEventsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(app_->create_window(app_->window_configs()[0]));  // a page to hear them
  }
};

TEST_F(PageEventsTest, EventsBeforeStartUpAreDroppedSilently) {
  reset_app_handle_for_tests();
  send_to_frontend("generalevent", "{}");
  send_desktop_notification("App Started");
  toggle_autostart(true);
  EXPECT_TRUE(app_->emitted().empty());
  EXPECT_TRUE(app_->memory_notifier().shown().empty());
  EXPECT_FALSE(app_->memory_autostart().enabled());
  EXPECT_TRUE(logs_.records().empty());
}

TEST_F(PageEventsTest, AnEventNameWithABlankIsRefusedAndLogged) {
  send_to_frontend("db event", "{}");
  EXPECT_TRUE(app_->emitted().empty());
  auto rec = logs_.find("get_app_handle Failed to emit event");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->level, LogLevel::Error);
  EXPECT_TRUE(rec->object && rec->object->contains("error"));
}

TEST_F(PageEventsTest, NotificationsAreTitledAndFailuresIgnored) {
  send_desktop_notification("");
  app_->memory_notifier().fail_with("ServiceUnknown");
  send_desktop_notification("lost");
  auto shown = app_->memory_notifier().shown();
  // An empty body is still shown, while the notification sent after fail_with is lost without a
  // log record.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Vormilex");
  EXPECT_EQ(shown[0].body, "");
  EXPECT_TRUE(logs_.records().empty());
}

TEST_F(PageEventsTest, AutostartChangesOnlyWhenItDiffers) {
  struct Step {
    bool start;
    bool enabled_after;
    int changes_after;
  };
  // Autostart begins switched off. The first true is change 1 and the repeated true adds none; the
  // first false is change 2 and its repeat adds none either.
  const std::vector<Step> steps = {
      {true, true, 1}, {true, true, 1}, {false, false, 2}, {false, false, 2}};
  for (const auto& s : steps) {
    toggle_autostart(s.start);
    EXPECT_EQ(app_->memory_autostart().enabled(), s.enabled_after);
    EXPECT_EQ(app_->memory_autostart().changes(), s.changes_after);
  }
  EXPECT_TRUE(logs_.records().empty());

  app_->memory_autostart().fail_query("no session");
  toggle_autostart(true);
  auto rec = logs_.find("toggle_autostart autostart_manager.is_enabled Error ");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->file, "src/utils/common");
}

TEST_F(PageEventsTest, LogoutAnnouncesOnlyWhenNoTokenWasFound) {
  struct Seen {
    std::mutex m;
    std::vector<bool> flags;
    std::condition_variable cv;
  };
  // Static so that the captureless hook can reach it, and so that a logout finishing after a
  // timed-out wait still writes to a living object.
  static Seen seen;
  seen.flags.clear();
  testing::test_env()->commands.logout = [](AppHandle, bool notify) -> Task<void> {
    std::lock_guard lock(seen.m);
    seen.flags.push_back(notify);
    seen.cv.notify_all();
    co_return;
  };
  commands::start_logout(testing::test_env()->commands.logout, commands::LogoutOrigin::Pages);
  commands::start_logout(testing::test_env()->commands.logout, commands::LogoutOrigin::NoToken);
  std::unique_lock lock(seen.m);
  ASSERT_TRUE(
      seen.cv.wait_for(lock, std::chrono::seconds(5), [] { return seen.flags.size() == 2; }));
  // The two logouts run on their own and may finish in either order, so the flags are sorted,
  // which puts false before true.
  std::sort(seen.flags.begin(), seen.flags.end());
  EXPECT_EQ(seen.flags, (std::vector<bool>{false, true}));
  EXPECT_EQ(logs_.count("lib logout called "), 2u);
}

TEST_F(PageEventsTest, LogoutWithoutApplicationOnlyWritesItsRecords) {
  reset_app_handle_for_tests();
  commands::start_logout(testing::test_env()->commands.logout, commands::LogoutOrigin::Pages);
  auto rec = logs_.find("logout get_app_handle not initilised Error ");
  ASSERT_TRUE(rec);
  // Without an application the record is also marked for the console.
  EXPECT_TRUE(rec->console);
}

}  // namespace
}  // namespace vx
