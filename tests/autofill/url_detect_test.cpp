// The hand-off of a detected address: what the pages hear, where the form
// window goes, and what the utility state keeps, for each outcome.
#include "autofill/url_detect.hpp"

#include <gtest/gtest.h>

#include "autofill/utility_fixture.hpp"
#include "autofill/form_window.hpp"

namespace vx::autofill {
namespace {

using testing::Handle;
using testing::UtilityWorld;

// Each text comes from the id: row(2, url) has uid "uid2", name "Site 2" and sealed data
// "sealed2". The expected payloads below can therefore be written out by hand; only the address is
// free.
Pass row(int id, std::string url) {
  return Pass{id,
              "uid" + std::to_string(id),
              "Site " + std::to_string(id),
              std::move(url),
              false,
              "sealed" + std::to_string(id),
              "credentials",
              "never"};
}

// Creates the window through the app, then looks it up again by its label, because the tests need
// the in-memory type that create_window does not hand back.
std::shared_ptr<shell::memory::MemoryWindow> add_button(UtilityWorld& world, bool visible,
                                                        shell::PhysicalPosition at) {
  // The entry is taken from a full table of its own, not from the world's, so the button can be
  // added whatever length the world's table has.
  auto config = testing::window_table(4)[1];
  config.visible = visible;
  auto w = world.app->create_window(config);
  EXPECT_TRUE(w.ok());
  auto button = world.app->memory_window("utilitybutton");
  (void)button->set_position(at);
  return button;
}

// Follows one successful detection from end to end: the button, the form window, the page event,
// the stored state, the log and the wait.
TEST(HandleUrlDetect, MatchesBringUpTheFormWindowAboveTheButtonAndTellEveryPage) {
  UtilityWorld world;
  auto button = add_button(world, false, {1800, 950});
  // The rows differ in scheme, port and letter case of the host. The world answers its rows for
  // any address asked, so this checks how they are passed on, not how they are matched.
  world.rows = std::vector<Pass>{row(1, "https://a.example/login"),
                                 row(2, "http://a.example:8080/x"), row(3, "https://A.EXAMPLE/")};

  world.run(handle_url_detect(world.env, "https://a.example/page?q=1", "17", "Ab3xY9"));

  EXPECT_TRUE(button->visible()) << "a hidden button is shown";
  auto form = world.app->memory_window("utilitybuttonform");
  ASSERT_TRUE(form);
  // The form takes the button's x and lies 310 above its y: 950 - 310 = 640.
  EXPECT_EQ(form->position(), (shell::PhysicalPosition{1800, 640}));
  // The form's table entry is configured hidden, and the detection leaves it so.
  EXPECT_FALSE(form->visible());

  auto events = world.events();
  // Three rows still make one event; they travel together in its passes array.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "db-event");
  // Keys in ascending byte order at every level; no instance id.
  const std::string expected =
      R"({"data":{"clientid":"Ab3xY9","passes":[)"
      R"({"data":"sealed1","id":1,"name":"Site 1","onlyble":false,"passperiod":"never","passtype":"credentials","uid":"uid1","url":"https://a.example/login"},)"
      R"({"data":"sealed2","id":2,"name":"Site 2","onlyble":false,"passperiod":"never","passtype":"credentials","uid":"uid2","url":"http://a.example:8080/x"},)"
      R"({"data":"sealed3","id":3,"name":"Site 3","onlyble":false,"passperiod":"never","passtype":"credentials","uid":"uid3","url":"https://A.EXAMPLE/"}],)"
      R"("tabid":"17","weburl":"https://a.example/page?q=1"},"model":"Pass","purpose":"urldetectedpass","result":"ok"})";
  // Compared as text, so the order of the keys counts here. The state check below compares parsed
  // values, where it does not.
  EXPECT_EQ(events[0].payload, expected);

  // The state keeps only the inner data object; model, purpose and result belong to the event
  // alone.
  auto details = nlohmann::json::parse(expected)["data"];
  EXPECT_EQ(world.state->state.urldetecteddetails, details);
  EXPECT_TRUE(world.state->state.urlDetected);
  EXPECT_EQ(getutilitybuttonwindowtoopen(), "ListCredentials");
  EXPECT_EQ(world.log_messages(),
            (std::vector<std::string>{"handle_url_detect called",
                                      "open_utility_window_windows form window success"}));
  // Exactly one wait of a second is asked for. The world records it and returns at once, so the
  // test does not take that second.
  EXPECT_EQ(world.waits(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
}

// One way to end without a match. The rows are either an empty list or an error, and the last
// three fields describe the record that this outcome must log.
struct NoMatchCase {
  const char* name;
  AppResult<std::vector<Pass>> rows;
  std::string log;
  LogLevel level;
  nlohmann::json object;
};

class HandleUrlDetectNoMatch : public ::testing::TestWithParam<NoMatchCase> {};

// Both outcomes must leave no trace but the log: no event, no window, no state change and no
// screen to open.
TEST_P(HandleUrlDetectNoMatch, ChangesNothing) {
  const auto& c = GetParam();
  UtilityWorld world;
  // The button starts hidden so that showing it by mistake would be noticed.
  auto button = add_button(world, false, {10, 400});
  world.rows = c.rows;
  world.run(handle_url_detect(world.env, "https://nothing.example/", "1", "c1"));
  EXPECT_TRUE(world.events().empty());
  EXPECT_FALSE(button->visible());
  EXPECT_FALSE(world.app->memory_window("utilitybuttonform"));
  // Comparing with a whole default state catches a change to any compared field, not just to the
  // detection flag.
  EXPECT_EQ(world.state->state, UtilityState{});
  EXPECT_TRUE(getutilitybuttonwindowtoopen().is_null());
  auto logs = world.logs();
  // The first record is the one made on entry; the second tells the outcome and is the one
  // checked.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].message, c.log);
  EXPECT_EQ(logs[1].level, c.level);
  EXPECT_EQ(logs[1].object, c.object);
}

// An empty result is logged as information and a failed search as an error, with the error's
// display text in the record's object.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandleUrlDetectNoMatch,
    ::testing::Values(NoMatchCase{"empty", std::vector<Pass>{},
                                  "handle_url_detect search_pass_by_url  no pass found",
                                  LogLevel::Info, nlohmann::json{{"error", "passes data empty"}}},
                      NoMatchCase{"search_fails", err(AppError::database("disk I/O error")),
                                  "handle_url_detect search_pass_by_url  error", LogLevel::Error,
                                  nlohmann::json{
                                      {"error", AppError::database("disk I/O error").display()}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One fate of the form window. A null window_to_open means that the stored screen was cleared
// again because no form could show it.
struct WindowCase {
  const char* name;
  std::size_t table_entries;
  bool button;
  bool fail_build;
  std::string last_log;
  nlohmann::json window_to_open;
  bool form_built;
};

class OpenUtilityWindow : public ::testing::TestWithParam<WindowCase> {};

// The pages must hear of the match in every case, so the event count is checked before anything
// about the window.
TEST_P(OpenUtilityWindow, EventIsSentWhateverBecameOfTheWindow) {
  const auto& c = GetParam();
  UtilityWorld world(c.table_entries);
  if (c.button) add_button(world, true, {300, 200});
  // Set only after the button exists, since the button is built through create_window too and
  // would otherwise take the failure meant for the form.
  if (c.fail_build) world.app->fail_next_create_window("label taken");
  world.rows = std::vector<Pass>{row(4, "https://b.example/")};

  world.run(handle_url_detect(world.env, "https://b.example/", "2", "cid"));

  ASSERT_EQ(world.events().size(), 1u);
  EXPECT_EQ(world.log_messages().back(), c.last_log);
  EXPECT_EQ(getutilitybuttonwindowtoopen(), c.window_to_open);
  auto form = world.app->memory_window("utilitybuttonform");
  // The form must exist exactly when the case says so; a failed build may not leave a window
  // behind under the label.
  EXPECT_EQ(bool(form), c.form_built);
  // Without a button there is nothing to place the form by, so no position is ever set on it.
  if (form && !c.button) {
    EXPECT_FALSE(form->position()) << "keeps its configured position";
  }
  // The detection is recorded even when the window could not be built.
  EXPECT_TRUE(world.state->state.urlDetected);
}

// A table of two entries ends at the button, so the third, which describes the form, cannot be
// found. That case and the failed build both clear the screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUtilityWindow,
    ::testing::Values(
        WindowCase{"no_button_window", 4, false, false,
                   "open_utility_window_windows form window success", "ListCredentials", true},
        WindowCase{"fewer_than_three_configurations", 2, true, false,
                   "open_utility_window_windows window config not found Error", nullptr, false},
        WindowCase{"build_fails", 4, true, true,
                   "open_utility_window_windows form window build Error", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the window step directly, with a form already open under the label that the new one needs.
TEST(OpenUtilityWindow, AnOpenFormWindowIsAskedToCloseAndGoesEvenWhenItRefuses) {
  UtilityWorld world;
  auto old = world.app->create_window(testing::window_table(4)[2]);
  ASSERT_TRUE(old.ok());
  int close_requests = 0;
  // The old page keeps its window (a slow or refused close).
  (*old)->on_event([&](const shell::WindowEvent& e) {
    // Counting shows that the old window is asked exactly once, and preventing the close shows
    // that its refusal does not hold up the new one.
    if (e.kind == shell::WindowEvent::Kind::CloseRequested) {
      ++close_requests;
      e.prevent_close();
    }
  });
  world.run(open_utility_window_windows(world.env, "https://c.example/", nlohmann::json::array(),
                                        "0", "direct"));
  EXPECT_EQ(close_requests, 1);
  auto form = world.app->memory_window("utilitybuttonform");
  ASSERT_TRUE(form);
  // The label alone would also find the old window, so the pointers are compared to prove that it
  // was replaced.
  EXPECT_NE(static_cast<shell::Window*>(form.get()), old->get());
  EXPECT_EQ(world.log_messages().back(), "open_utility_window_windows form window success");
}

// A lock that cannot be taken costs only the stored detection: the failure is logged first, and
// the form is built all the same.
TEST(OpenUtilityWindow, PoisonedStateIsLoggedAndTheWindowStillBuilt) {
  UtilityWorld world;
  world.state->mutex.poison_for_tests();
  world.run(open_utility_window_windows(world.env, "https://c.example/", nullptr, "0", "direct"));
  auto logs = world.logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[0].message, "open_utility_window_windows utility state lock error");
  EXPECT_EQ(logs[0].object,
            (nlohmann::json{{"error", "poisoned lock: another task failed inside"}}));
  // Read without the lock, which no longer gives access once poisoned.
  EXPECT_FALSE(world.state->state.urlDetected);
  EXPECT_TRUE(world.app->memory_window("utilitybuttonform"));
}

TEST(OpenUtilityWindow, HandleErrorAtTheFormStepResetsTheScreen) {
  UtilityWorld world(4, Handle::Error);
  // Store a real screen first; the world starts with none, so a null at the end would otherwise
  // prove nothing.
  store_window_to_open(UtilityButtonMenuItemAction::UserDetails);
  world.run(open_utility_window_windows(world.env, "https://c.example/", nullptr, "0", "direct"));
  // Two records, because the handle is asked for twice and each failure is logged by its own step.
  EXPECT_EQ(world.log_messages(),
            (std::vector<std::string>{
                "open_utility_window_windows get_app_handle Error",
                "open_utility_window_windows get_app_handle for form window Error"}));
  EXPECT_TRUE(getutilitybuttonwindowtoopen().is_null());
}

// An absent handle is not an error. The world began with no screen, so the ListCredentials found
// at the end was stored by this call and, unlike after a handle error, stays.
TEST(OpenUtilityWindow, WithoutAHandleNothingIsResetOrLogged) {
  UtilityWorld world(4, Handle::None);
  world.run(open_utility_window_windows(world.env, "https://c.example/", nullptr, "0", "direct"));
  EXPECT_TRUE(world.log_messages().empty());
  EXPECT_EQ(getutilitybuttonwindowtoopen(), "ListCredentials");
}

}  // namespace
}  // namespace vx::autofill
