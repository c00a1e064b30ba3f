/*
 * Starts the application against an in-memory app whose neighbouring services are replaced by
 * recorders that write their names into a shared call log. The recorders capture nothing, so the
 * fixture hands them its log and app through file-level pointers, and a test that needs them
 * installs them before it calls setup_app or run. The tests then compare the recorded calls, the
 * log records and the state of the tray, notifier and windows, waiting first where the work may
 * still be running. Further cases cover failed database outcomes, the version label and a second
 * instance.
 */
#include <gtest/gtest.h>

#include <future>

#include "app_fixture.hpp"
#include "program/run.hpp"
#include "program/setup_app.hpp"
#include "session/page_events.hpp"

namespace vx {
namespace {

using testing::AppFixture;
using testing::CallLog;

// Set in SetUp and cleared in TearDown. The recorders use it without a null check, so they may run
// only between the two.
CallLog* g_calls = nullptr;
// Read when the database handle is released. It points at the fixture's app, so the release text
// means something only in tests that start that app, not in the one whose factory makes its own.
shell::memory::MemoryApp* g_app = nullptr;
// Optional signal that set_network_key was reached. A promise can be fulfilled only once, so a
// test that sets it must cause a single key exchange.
std::promise<void>* g_init_done = nullptr;

// Every neighbouring service records its call; the key exchange succeeds.
void record_services(StartupDatabase::Outcome db_outcome) {
  auto& n = neighbours();
  // Static so that the captureless lambda below can still read it after this function has
  // returned. A later call changes the value for lambdas installed earlier too.
  static StartupDatabase::Outcome outcome;
  outcome = db_outcome;
  n.take_database_and_create_tables = [] {
    g_calls->add("take_database_and_create_tables");
    StartupDatabase db;
    db.outcome = outcome;
    if (outcome != StartupDatabase::Outcome::Ready) db.error = AppError::pool_timeout();
    // A shared_ptr made from nullptr with a deleter still counts its owners, so the deleter runs
    // when the last copy goes, although there is no object. That turns the release of the database
    // into a recorded call.
    db.hold = std::shared_ptr<void>(nullptr, [](void*) {
      // Released only once the hook's last step (the notification) is done.
      bool last = g_app && !g_app->memory_notifier().shown().empty();
      g_calls->add(last ? "database released after the last step" : "database released early");
    });
    return db;
  };
  n.logger_initialized = []() -> Task<bool> {
    g_calls->add("logger_initialized");
    co_return true;
  };
  n.start_log_flush_task = [] { g_calls->add("start_log_flush_task"); };
  n.set_version_name = [](std::string label) -> Task<void> {
    g_calls->add("set_version_name " + label);
    co_return;
  };
  n.clear_all_passes = []() -> Task<AppResult<Unit>> {
    g_calls->add("clear_all_passes");
    co_return Unit{};
  };
  n.ble_init = []() -> Task<AppResult<Unit>> {
    g_calls->add("ble_init");
    co_return Unit{};
  };
  n.listen_bluetooth_messages = [] { g_calls->add("listen_bluetooth_messages"); };
  n.setup_mouse_listener = []() -> Task<void> {
    g_calls->add("setup_mouse_listener");
    co_return;
  };
  n.websocket_server_run = [](std::shared_ptr<extension_link::ExtensionLink>) -> Task<void> {
    g_calls->add("websocket_server_run");
    co_return;
  };
  n.read_platform_id = []() -> Task<AppResult<std::optional<PlatformId>>> {
    g_calls->add("read_platform_id");
    co_return std::optional<PlatformId>(PlatformId{1, "id"});
  };
  n.set_platform_id = [](std::string) -> Task<void> { co_return; };
  n.clear_all_encryption_keys = []() -> Task<AppResult<Unit>> { co_return Unit{}; };
  n.create_encryption_key = [](std::string) -> Task<AppResult<Unit>> { co_return Unit{}; };
  n.perform_key_exchange = []() -> Task<AppResult<std::string>> { co_return std::string("key"); };
  n.set_network_key = [](std::string) -> Task<void> {
    g_calls->add("set_network_key");
    if (g_init_done) g_init_done->set_value();
    co_return;
  };
}

class StartupTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    g_calls = &calls_;
    g_app = app_.get();
  }
  // The base is torn down while the pointers are still set, so a recorder called during that step
  // still finds the log.
  void TearDown() override {
    AppFixture::TearDown();
    g_calls = nullptr;
    g_app = nullptr;
    g_init_done = nullptr;
    // The environment belongs to the whole process; a build number left behind would change the
    // label expected by later tests.
    unsetenv("BUILDNUMBER");
  }
  // Waits until a call of that name was recorded.
  bool wait_call(const std::string& name) {
    // 500 tries with 10 ms between them give up after about 5 s.
    for (int i = 0; i < 500; ++i) {
      if (calls_.index_of(name) >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  CallLog calls_;
};

TEST_F(StartupTest, SetupStartsEverythingAndKeepsTheDatabaseUntilItReturns) {
  std::promise<void> init_done;
  g_init_done = &init_done;
  record_services(StartupDatabase::Outcome::Ready);
  splash();

  ASSERT_TRUE(setup_app(app_));
  // Held through the whole hook.
  EXPECT_EQ(calls_.count("database released after the last step"), 1);
  EXPECT_EQ(calls_.count("database released early"), 0);
  auto handle = get_app_handle();
  ASSERT_TRUE(handle && *handle);
  EXPECT_EQ(**handle, app_);

  ASSERT_EQ(init_done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  for (const char* name : {"logger_initialized", "start_log_flush_task", "clear_all_passes",
                           "ble_init", "listen_bluetooth_messages", "setup_mouse_listener",
                           "websocket_server_run", "read_platform_id"}) {
    // Waits for each name because nothing here orders these calls against the set_network_key call
    // that fulfilled the promise.
    EXPECT_TRUE(wait_call(name)) << name;
  }
  EXPECT_TRUE(wait_call("set_version_name 2.1.0-release.20260402.33-unknown"));
  // Positions in the log stand for order in time. With the tables at 0, a later call at 4 passes,
  // while one that was never recorded gives -1 and fails.
  int tables = calls_.index_of("take_database_and_create_tables");
  for (const char* later : {"clear_all_passes", "ble_init", "setup_mouse_listener",
                            "websocket_server_run", "read_platform_id"}) {
    EXPECT_GT(calls_.index_of(later), tables) << later;
  }

  // The hook's own records, without the console lines of the tasks it started.
  std::vector<std::string> msgs;
  for (const auto& r : logs_.records()) {
    if (r.file == "src/lib") msgs.push_back(r.message);
  }
  // The two expected messages differ only in the final full stop and must be neighbours in this
  // order.
  auto first =
      std::find(msgs.begin(), msgs.end(), "All necessary tables have been created or verified");
  ASSERT_NE(first, msgs.end());
  ASSERT_NE(first + 1, msgs.end());
  EXPECT_EQ(*(first + 1), "All necessary tables have been created or verified.");

  auto menu = app_->memory_tray().menu();
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu.front().id, "quit");
  auto shown = app_->memory_notifier().shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Vormilex");
  EXPECT_EQ(shown[0].body, "App Started");

  EXPECT_TRUE(logs_.wait_for("init process done"));
  EXPECT_TRUE(logs_.wait_for("build_number,unknown"));
  EXPECT_NE(app_->get_window("main"), nullptr);

  // The tray menu reaches the windows, and a page's "app-close" is only logged.
  app_->memory_tray().click_menu_item("hidemain");
  EXPECT_FALSE(app_->memory_window("main")->visible());
  app_->page_emit("main", "app-close", "");
  auto rec = logs_.find("app close called");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->level, LogLevel::Error);
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(StartupTest, DatabaseFailuresEndTheStartBeforeTheTray) {
  struct Case {
    StartupDatabase::Outcome outcome;
    const char* error;
    std::optional<std::string> record;
  };
  // The recorder sets the pool timeout error for NoPool as well, yet a different text is expected
  // there, so the outcome has to decide the message. The other two cases pass the error's own text
  // on.
  const std::vector<Case> cases = {
      {StartupDatabase::Outcome::NoPool, "Pool has not been initialized", std::nullopt},
      {StartupDatabase::Outcome::NoConnection,
       "Connection pool error: timed out waiting for connection",
       "Failed to get connection from pool"},
      {StartupDatabase::Outcome::TablesFailed,
       "Connection pool error: timed out waiting for connection", "Failed to create tables"},
  };
  for (const auto& c : cases) {
    // Both logs are emptied so that a record or call from the previous case cannot decide this
    // one.
    calls_.clear();
    logs_.clear();
    record_services(c.outcome);
    auto r = setup_app(app_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    if (c.record) {
      auto rec = logs_.find(*c.record);
      ASSERT_TRUE(rec) << *c.record;
      EXPECT_EQ(
          rec->object,
          (nlohmann::json{{"error", "Connection pool error: timed out waiting for connection"}}));
    }
    EXPECT_FALSE(app_->memory_tray().config()) << c.error;
    EXPECT_TRUE(app_->memory_notifier().shown().empty());
    EXPECT_EQ(calls_.index_of("clear_all_passes"), -1);
  }
}

TEST_F(StartupTest, VersionLabelCarriesTheBuildNumber) {
  EXPECT_EQ(version_label(), "2.1.0-release.20260402.33-unknown");
  // The label follows the variable at the time of the call: the same process first gives "unknown"
  // and then "57".
  setenv("BUILDNUMBER", "57", 1);
  EXPECT_EQ(version_label(), "2.1.0-release.20260402.33-57");
}

TEST_F(StartupTest, ASecondStartHandsOverItsArgumentsAndFocusesAWindow) {
  install_app_handlers(app_, build_application_context());
  splash();
  ASSERT_TRUE(app_->create_window(app_->window_configs()[1]));
  ASSERT_TRUE(splash().hide());  // hidden windows stay hidden

  app_->second_instance({"vormilex-desktop", "--one", "two"}, "/home/u/docs");

  auto rec = logs_.find("single_instance plugin delivered argv and cwd");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->object, (nlohmann::json{{"argv", {"vormilex-desktop", "--one", "two"}},
                                         {"cwd", "/home/u/docs"},
                                         {"app.package_info().name", "VormilexDesktop"}}));
  auto sent = app_->emitted("single-instance");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as raw text, so key order and spacing count here, unlike in the JSON comparison of
  // the log record above.
  EXPECT_EQ(sent[0].payload, R"({"args":["vormilex-desktop","--one","two"],"cwd":"/home/u/docs"})");
  EXPECT_TRUE(splash().focused());
  EXPECT_FALSE(splash().visible());
}

TEST_F(StartupTest, ASecondStartWithoutWindowsOnlySaysSo) {
  install_app_handlers(app_, build_application_context());
  // The event is still emitted when there is no window to focus.
  app_->second_instance({}, "/");
  EXPECT_EQ(app_->emitted("single-instance").size(), 1u);
  EXPECT_TRUE(logs_.has("show_window: no window found"));
}

TEST_F(StartupTest, RunBuildsTheConfiguredAppAndEndsWithQuit) {
  record_services(StartupDatabase::Outcome::Ready);
  std::shared_ptr<shell::memory::MemoryApp> made;
  std::promise<int> code;
  // run keeps its thread until the app exits, so it gets one of its own and hands the exit code
  // back through the promise.
  std::thread main_thread([&] {
    code.set_value(run(
        [&](const ApplicationContext& context) {
          EXPECT_EQ(context.info.identifier, "com.kastorvin.vormilex");
          EXPECT_EQ(context.info.version, "2.1.0-release.20260402.33");
          made = std::make_shared<shell::memory::MemoryApp>(context.windows, context.info);
          return made;
        },
        {"vormilex-desktop"}));
  });
  // Must come before made is read, because the factory assigns it on the other thread.
  EXPECT_TRUE(logs_.wait_for("init process done"));
  EXPECT_TRUE(logs_.has("logger init done"));
  if (made) {
    EXPECT_NE(made->get_window("main"), nullptr);
    EXPECT_FALSE(made->memory_window("splashscreen")->visible());
    made->memory_tray().click_menu_item("quit");
  }
  auto f = code.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  main_thread.join();
}

}  // namespace
}  // namespace vx
