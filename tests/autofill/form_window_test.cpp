// The form window's commands against the in-memory shell: answers, log texts
// and the remembered screen, for each way the window work can go.
#include "autofill/form_window.hpp"

#include <gtest/gtest.h>

#include "autofill/utility_fixture.hpp"

namespace vx::autofill {
namespace {

using testing::Handle;
using testing::UtilityWorld;

// One way the open command can go. The name becomes the test's suffix, the next three fields set
// up the world, and the last three hold what must come out: answer, log texts in order, and the
// remembered screen, where null means nothing is remembered.
struct OpenCase {
  const char* name;
  std::size_t table_entries;
  Handle handle;
  bool fail_build;
  nlohmann::json answer;  // null: success; else the rejection value
  std::vector<std::string> logs;
  nlohmann::json window_to_open_after;
};

const std::string kDebugNoHandle =
    "InternalError(\n    \"create_button_utility_form_window get_app_handle not initilised "
    "Error\",\n)";

// The cases split by how far the command gets. A failed destroy ends it before the create step, so
// the screen remembered earlier stays. A failed create clears the memory to null, and success
// stores the requested screen. The form's configuration is the third table entry, index 2, so a
// table of 2 entries has none to offer.
std::vector<OpenCase> open_cases() {
  return {
      {"built",
       4,
       Handle::Present,
       false,
       nullptr,
       {"destroy_button_utility_form_window called", "no window to destroy",
        "create_button_utility_form_window called", "openutilitybuttonwindow success"},
       "BioMetric"},
      {"fewer_than_three_configurations",
       2,
       Handle::Present,
       false,
       {{"InternalError",
         "openutilitybuttonwindow error,InternalError(\n    "
         "\"create_button_utility_form_window window_config_result Error\",\n)"}},
       {"destroy_button_utility_form_window called", "no window to destroy",
        "create_button_utility_form_window called",
        "create_button_utility_form_window window_config_result Error ",
        "openutilitybuttonwindow Error"},
       nullptr},
      {"build_fails",
       4,
       Handle::Present,
       true,
       {{"InternalError", "openutilitybuttonwindow error,WindowError(\n    \"no display\",\n)"}},
       {"destroy_button_utility_form_window called", "no window to destroy",
        "create_button_utility_form_window called", "openutilitybuttonwindow Error"},
       nullptr},
      {"no_handle_while_destroying",
       4,
       Handle::None,
       false,
       {{"InternalError",
         "openutilitybuttonwindow previous window destroy error,InternalError(\n    "
         "\"destroy_button_utility_window get_app_handle not initilised Error\",\n)"}},
       {"destroy_button_utility_form_window called",
        "destroy_button_utility_window get_app_handle not initilised Error ",
        "openutilitybuttonwindow previous window destroy Error"},
       "UserDetails"},
      {"handle_error_while_destroying",
       4,
       Handle::Error,
       false,
       {{"InternalError",
         "openutilitybuttonwindow previous window destroy error,InternalError(\n    "
         "\"destroy_button_utility_window get_app_handle Error,LockError(\\n    \\\"Failed to "
         "lock APP_HANDLE: poisoned lock\\\",\\n)\",\n)"}},
       {"destroy_button_utility_form_window called",
        "destroy_button_utility_window get_app_handle Error ",
        "openutilitybuttonwindow previous window destroy Error"},
       "UserDetails"},
  };
}

// The remembered screen is not part of the world: it is stored and read without an environment.
// Tests therefore set it themselves before they rely on it.
class OpenFormWindow : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFormWindow, AnswersLogsAndRemembers) {
  const OpenCase& c = GetParam();
  UtilityWorld world(c.table_entries, c.handle);
  // A screen remembered from earlier: a failed destroy must leave it.
  store_window_to_open(UtilityButtonMenuItemAction::UserDetails);
  // Armed before the command runs, so the form window's own creation is the one that fails; the
  // text comes back inside the WindowError of the answer.
  if (c.fail_build) world.app->fail_next_create_window("no display");

  auto answer =
      world.run(openutilitybuttonformwindow(world.env, UtilityButtonMenuItemAction::BioMetric));

  // A null expectation stands for success, and the command's own success value is JSON null as
  // well.
  if (c.answer.is_null()) {
    ASSERT_TRUE(answer.ok()) << answer.error().dump();
    EXPECT_TRUE(answer->is_null());
    auto form = world.app->memory_window("utilitybuttonform");
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->visible()) << "the page shows the form window itself";
    EXPECT_EQ(form->config().url.value, "utilityButtonForms.html");
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.answer);
    // A failed open must not leave a form window behind, whichever step failed.
    EXPECT_FALSE(world.app->memory_window("utilitybuttonform"));
  }
  // Compares the whole list, so an extra, missing or reordered record fails the case. Some of the
  // texts end in a space, which counts too.
  EXPECT_EQ(world.log_messages(), c.logs);
  EXPECT_EQ(getutilitybuttonwindowtoopen(), c.window_to_open_after);
}

// The generator turns the case name into part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OpenFormWindow, ::testing::ValuesIn(open_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The error is built by hand because a world without a handle already ends in the destroy step, as
// the table's no_handle_while_destroying case shows, and never gets to this text.
TEST(OpenFormWindowText, NoHandleWhileCreatingNamesTheCreateStep) {
  // The answer's debug form spans three lines, as the page logs it.
  auto e =
      AppError::internal("create_button_utility_form_window get_app_handle not initilised Error");
  EXPECT_EQ(e.debug_pretty(), kDebugNoHandle);
}

// An open form window takes the path the table cases skip: destroy, wait, then build under the
// same label.
TEST(OpenFormWindowReplace, DestroysTheOpenOneAtOnceAndBuildsAfterTheWait) {
  UtilityWorld world;
  // Entry 2 is the form's configuration, so this window has the label the command looks for.
  auto old = world.app->create_window(testing::window_table(4)[2]);
  ASSERT_TRUE(old.ok());
  bool close_requested = false;
  (*old)->on_event([&](const shell::WindowEvent& e) {
    // Other kinds of event may arrive while the window is destroyed; just a close request would
    // show that the window was asked first.
    if (e.kind == shell::WindowEvent::Kind::CloseRequested) close_requested = true;
  });

  auto answer =
      world.run(openutilitybuttonformwindow(world.env, UtilityButtonMenuItemAction::UserDetails));
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(close_requested) << "the old window is destroyed, not asked to close";
  // One recorded wait, and no other: the second converts to 1000 milliseconds for the comparison.
  EXPECT_EQ(world.waits(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
  auto now = world.app->memory_window("utilitybuttonform");
  ASSERT_TRUE(now);
  // Both windows share a label, so comparing the objects is what proves that a new one was built.
  EXPECT_NE(now.get(), old->get());
  EXPECT_EQ(getutilitybuttonwindowtoopen(), "UserDetails");
  EXPECT_EQ(getutilitybuttonwindowtoopen(), "UserDetails") << "reading does not clear it";
}

// A screen is remembered first, so that the null read at the end shows closing clears it. Finding
// no window is no failure: the pages still get their event.
TEST(CloseFormWindow, WithoutAWindowStillTellsThePages) {
  UtilityWorld world;
  store_window_to_open(UtilityButtonMenuItemAction::GeneratePassword);
  auto answer = world.run(closeutilitybuttonwindow(world.env));
  EXPECT_TRUE(answer.is_null());
  EXPECT_EQ(world.log_messages(),
            (std::vector<std::string>{"destroy_button_utility_form_window called",
                                      "no window to destroy"}));
  auto events = world.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "utilitybuttonevent");
  // The payload is compared as text, which also fixes the key order: data before type.
  EXPECT_EQ(events[0].payload, R"({"data":{"closed":true},"type":"utilityformwindowclosed"})");
  EXPECT_TRUE(getutilitybuttonwindowtoopen().is_null());
}

// Two separate worlds, so events and logs of the first part cannot count in the second.
TEST(CloseFormWindow, DestroysAnOpenOneAndStillTellsWithoutAHandle) {
  {
    UtilityWorld world;
    ASSERT_TRUE(world.app->create_window(testing::window_table(4)[2]).ok());
    world.run(closeutilitybuttonwindow(world.env));
    EXPECT_FALSE(world.app->memory_window("utilitybuttonform"));
  }
  {
    // Without a handle the destroy step fails and its text is the last record, yet the closing
    // event is still sent once.
    UtilityWorld world(4, Handle::None);
    world.run(closeutilitybuttonwindow(world.env));
    ASSERT_EQ(world.events().size(), 1u);
    EXPECT_EQ(world.log_messages().back(),
              "destroy_button_utility_window get_app_handle not initilised Error ");
  }
}

}  // namespace
}  // namespace vx::autofill
