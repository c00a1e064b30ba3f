/*
 * Runs the start-up sequence with its service calls replaced by hooks that record their names and
 * answer from one Services object, reached through the global g. A test sets fields on g, runs
 * init_setup to its end on the calling thread, then checks the recorded calls, the published
 * values, the log records and the windows. The hooks and the splash screen have to be in place
 * before a run. A failing step is expected to end the sequence, except the key exchange, which is
 * repeated for as long as the splash is up.
 */
#include "program/init_setup.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "app_fixture.hpp"
#include "channel/platform_id.hpp"
#include "program/run.hpp"
#include "program/splash_notice.hpp"
#include "support/doubles/memory_window.hpp"
#include "session/page_events.hpp"

namespace vx {
namespace {

using testing::AppFixture;
using testing::CallLog;

// What the neighbouring services saw and how they answer; the hooks are
// captureless so their coroutines never outlive what they use.
struct Services {
  // Each hook adds its name before it can fail, so a failing step is still the last entry of the
  // list.
  CallLog calls;
  std::mutex mutex;
  std::optional<PlatformId> stored_id;
  // A test that still finds "unknown" in platform_id or network_key knows that the matching set_
  // hook never ran.
  std::string created_id, stored_key, platform_id = "unknown", network_key = "unknown";
  int exchange_failures = 0;  // attempts that fail before one succeeds (-1: all)
  // Atomic because RetriesStopWhenTheSplashGoesAway polls it from a second thread while the hook
  // counts up.
  std::atomic<int> exchanges{0};
  // A filled slot makes its hook answer with that error. All slots have the same type, so that a
  // test table can pick one through a member pointer.
  std::optional<AppError> fail_read, fail_create, fail_clear, fail_store;
  // The installation key: held in a locked keyring (the person is asked),
  // and the error of its step.
  bool key_locked = false;
  std::optional<AppError> fail_key;
};
// Points at the object that the fixture's services_ owns. The hooks read it at the moment they are
// called, so swapping the object needs no new installation, but a hook must not run while this is
// null.
Services* g = nullptr;

void install_services() {
  auto& n = testing::test_env()->startup;
  n.prepare_installation_key = [](std::function<void()> before_prompt) -> Task<AppResult<Unit>> {
    g->calls.add("prepare_installation_key");
    // The callback runs before the result is known, so the request to unlock reaches the splash
    // even when the step then fails.
    if (g->key_locked) before_prompt();
    if (g->fail_key) co_return err(*g->fail_key);
    co_return Unit{};
  };
  n.read_platform_id = []() -> Task<AppResult<std::optional<PlatformId>>> {
    g->calls.add("read_platform_id");
    if (g->fail_read) co_return err(*g->fail_read);
    co_return g->stored_id;
  };
  n.create_platform_id = [](std::string id) -> Task<AppResult<Unit>> {
    g->calls.add("create_platform_id");
    if (g->fail_create) co_return err(*g->fail_create);
    g->created_id = id;
    co_return Unit{};
  };
  n.set_platform_id = [](std::string id) -> Task<void> {
    g->calls.add("set_platform_id");
    g->platform_id = id;
    co_return;
  };
  n.clear_all_encryption_keys = []() -> Task<AppResult<Unit>> {
    g->calls.add("clear_all_encryption_keys");
    if (g->fail_clear) co_return err(*g->fail_clear);
    g->stored_key.clear();
    co_return Unit{};
  };
  n.perform_key_exchange = []() -> Task<AppResult<std::string>> {
    g->calls.add("perform_key_exchange");
    // Counting starts at one: with exchange_failures = 3, attempts 1 to 3 fail and attempt 4
    // succeeds. A negative value fails without end.
    int attempt = ++g->exchanges;
    if (g->exchange_failures < 0 || attempt <= g->exchange_failures) {
      co_return err(AppError::internal("Failed to send request: connection refused"));
    }
    co_return std::string(43, 'k');
  };
  n.create_encryption_key = [](std::string key) -> Task<AppResult<Unit>> {
    g->calls.add("create_encryption_key");
    if (g->fail_store) co_return err(*g->fail_store);
    g->stored_key = key;
    co_return Unit{};
  };
  n.set_network_key = [](std::string key) -> Task<void> {
    g->calls.add("set_network_key");
    g->network_key = key;
    co_return;
  };
}

class InitSetupTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    services_ = std::make_unique<Services>();
    g = services_.get();
    install_services();
    splash();  // the start shows the splash screen
  }
  // The base is torn down while g still points at live services, so a hook that runs during that
  // time finds its data. The object itself goes later, with the fixture.
  void TearDown() override {
    AppFixture::TearDown();
    g = nullptr;
  }
  AppResult<Unit> run_init() { return block_on(init_setup(testing::test_startup())); }

  std::unique_ptr<Services> services_;
};

TEST(PlatformIdTest, ThirtyTwoCharactersOfTheAlphabetAndNeverTheSame) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto id = generate_platform_id();
    ASSERT_EQ(id.size(), 32u);
    // The cast is needed because isalnum is undefined for a negative char.
    for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(InitSetupTest, FirstStartMakesTheIdAgreesAKeyAndOpensTheWindows) {
  app_->set_monitors(std::vector<shell::Monitor>{{}});
  ASSERT_TRUE(run_init());
  // Comparing the whole list fixes the order as well: the id is published before the old key is
  // cleared, and the new key is stored before it is published.
  EXPECT_EQ(g->calls.calls(),
            (std::vector<std::string>{"prepare_installation_key", "read_platform_id",
                                      "create_platform_id", "set_platform_id",
                                      "clear_all_encryption_keys", "perform_key_exchange",
                                      "create_encryption_key", "set_network_key"}));
  EXPECT_EQ(g->created_id.size(), 32u);
  EXPECT_EQ(g->platform_id, g->created_id);
  EXPECT_EQ(report_tag("platformid"), g->created_id);
  EXPECT_EQ(g->stored_key, std::string(43, 'k'));
  EXPECT_EQ(g->network_key, g->stored_key);

  EXPECT_FALSE(splash().visible());
  EXPECT_FALSE(splash().destroyed());
  // The hidden splash screen keeps its window, not its page.
  EXPECT_TRUE(splash().page_released());
  EXPECT_NE(app_->get_window("main"), nullptr);
  EXPECT_NE(app_->get_window("utilitybutton"), nullptr);
  EXPECT_TRUE(logs_.has("main_window_create_result ok"));
  EXPECT_TRUE(logs_.has("utility_window_create_result ok"));

  // A second start brings the main window forward, not the empty splash.
  show_window(app_);
  auto* main = dynamic_cast<shell::memory::MemoryWindow*>(app_->get_window("main").get());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->focused());
  EXPECT_FALSE(splash().focused());
  EXPECT_FALSE(splash().visible());
}

TEST_F(InitSetupTest, ALockedKeyringIsUnlockedOnTheSplashAndARefusalEndsTheStart) {
  struct Case {
    const char* name;
    bool locked;  // the person is asked to unlock
    std::optional<AppError> failure;
    const char* last_notice;
  };
  // The succeeding case has to stay last. It opens the main window, and a failing case after it
  // would trip over the check that no such window exists.
  const std::vector<Case> cases = {
      {"refused", true,
       AppError::internal("the keyring that holds the installation key stayed locked (dismissed)"),
       kKeyringLockedNotice},
      {"unreadable key file", false,
       AppError::io("key file is not private to the user: /home/u/.config/k.key"),
       kKeyUnavailableNotice},
      {"unlocked", true, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    g->calls.clear();
    logs_.clear();
    g->key_locked = c.locked;
    g->fail_key = c.failure;
    // The splash lives through all the cases and its scripts pile up, so this index marks the
    // first script of the current run.
    const std::size_t before = splash().evaluated_scripts().size();
    auto r = run_init();
    auto scripts = splash().evaluated_scripts();
    ASSERT_GT(scripts.size(), before) << c.name;
    // The notice is looked up in its JSON form, with quotes and escapes, because that is how it
    // stands inside the script.
    EXPECT_NE(scripts.back().find(nlohmann::json(c.last_notice).dump()), std::string::npos)
        << c.name;
    const bool told_to_unlock =
        scripts[before].find(nlohmann::json(kKeyringUnlockNotice).dump()) != std::string::npos;
    EXPECT_EQ(told_to_unlock, c.locked) << c.name;
    EXPECT_EQ(logs_.has("init_setup installation key waits on the keyring unlock"), c.locked)
        << c.name;
    if (!c.failure) {
      EXPECT_TRUE(r) << c.name;
      continue;
    }
    // Nothing is read, made or stored after the failure, and the splash stays.
    ASSERT_FALSE(r);
    EXPECT_EQ(g->calls.calls(), std::vector<std::string>{"prepare_installation_key"});
    EXPECT_TRUE(logs_.has("init_setup installation_key Error"));
    EXPECT_TRUE(splash().visible());
    EXPECT_EQ(app_->get_window("main"), nullptr);
  }
}

TEST_F(InitSetupTest, AStoredIdIsUsedUnchanged) {
  // Eight characters instead of the usual 32 show that a stored id is neither checked for length
  // nor replaced.
  g->stored_id = PlatformId{1, "short-id"};
  ASSERT_TRUE(run_init());
  EXPECT_EQ(g->calls.count("create_platform_id"), 0);
  EXPECT_EQ(g->platform_id, "short-id");
}

TEST_F(InitSetupTest, UnreachableBackEndIsTriedAgainWhileTheSplashIsUp) {
  g->exchange_failures = 3;
  ASSERT_TRUE(run_init());
  // Three failures and one success make four attempts, but only the failures leave a record.
  EXPECT_EQ(g->exchanges.load(), 4);
  EXPECT_EQ(logs_.count("init_setup keyechange_result Error"), 3u);
  auto rec = logs_.find("init_setup keyechange_result Error");
  EXPECT_EQ(
      rec->object,
      (nlohmann::json{{"error", "Internal error: Failed to send request: connection refused"}}));
  // The old key was cleared once, before the first attempt.
  EXPECT_EQ(g->calls.count("clear_all_encryption_keys"), 1);
  EXPECT_NE(app_->get_window("main"), nullptr);
}

TEST_F(InitSetupTest, WithoutTheSplashTheFailedExchangeEndsTheStart) {
  // Hiding the splash beforehand takes away the reason to retry, so exactly one attempt is made
  // although the exchange would fail for ever.
  ASSERT_TRUE(splash().hide());
  g->exchange_failures = -1;
  auto r = run_init();
  ASSERT_FALSE(r);
  EXPECT_EQ(g->exchanges.load(), 1);
  EXPECT_EQ(r.error().detail(),
            "init_setup error creating keyechange_result,InternalError(\n"
            "    \"Failed to send request: connection refused\",\n)");
  EXPECT_EQ(g->network_key, "unknown");
  EXPECT_EQ(g->stored_key, "");
  EXPECT_EQ(app_->get_window("main"), nullptr);
}

TEST_F(InitSetupTest, RetriesStopWhenTheSplashGoesAway) {
  g->exchange_failures = -1;
  // Waits of 5 ms let the third attempt come quickly; the closer thread holds the splash open
  // until then.
  set_key_exchange_retry({{std::chrono::milliseconds(5)}, std::chrono::milliseconds(5)});
  std::thread closer([&] {
    while (g->exchanges.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    splash().request_close();  // the user closes the splash: it is gone
  });
  auto r = run_init();
  // Joined before the first ASSERT, because an early return with a joinable thread would terminate
  // the program.
  closer.join();
  ASSERT_FALSE(r);
  // Not an exact count: another attempt may begin between the third one and the moment the closing
  // is noticed.
  EXPECT_GE(g->exchanges.load(), 3);
  EXPECT_EQ(app_->get_window("main"), nullptr);
}

TEST_F(InitSetupTest, EachFailingStepEndsTheStartWithItsText) {
  struct Case {
    std::optional<AppError> Services::*slot;
    // Creating an id is reached only when reading finds none, so the fail_create case is the one
    // that leaves the store empty.
    bool no_stored_id;
    const char* record;
    const char* prefix;
  };
  const std::vector<Case> cases = {
      {&Services::fail_read, false, "init_setup db_platformid_result Error",
       "init_setup error reading platform_id,"},
      {&Services::fail_create, true, "init_setup create_platform_id Error",
       "init_setup error create_platform_id platform_id,"},
      {&Services::fail_clear, false, "init_setup clrnetworkkeydb Error",
       "init_setup error clrnetworkkeydb,"},
      {&Services::fail_store, false, "init_setup addencryptionleydb Error",
       "init_setup error addencryptionleydb,"},
  };
  for (const auto& c : cases) {
    // A new object per case drops the error of the case before, so that one step fails at a time.
    // g has to follow at once, since the old object is destroyed here.
    services_ = std::make_unique<Services>();
    g = services_.get();
    if (!c.no_stored_id) g->stored_id = PlatformId{1, "id"};
    (*services_).*(c.slot) = AppError::database("disk I/O error");
    logs_.clear();
    auto r = run_init();
    ASSERT_FALSE(r) << c.record;
    // The cause is a database error, but the step wraps it: the caller gets an InternalError whose
    // text is the step's prefix plus the cause, while the log record holds the cause alone.
    EXPECT_EQ(r.error().kind(), AppError::Kind::InternalError);
    EXPECT_EQ(r.error().detail(),
              std::string(c.prefix) + "DatabaseError(\n    \"disk I/O error\",\n)");
    auto rec = logs_.find(c.record);
    ASSERT_TRUE(rec) << c.record;
    EXPECT_EQ(rec->object, (nlohmann::json{{"error", "Database error: disk I/O error"}}));
    EXPECT_EQ(g->network_key, "unknown") << c.record;
    EXPECT_EQ(app_->get_window("main"), nullptr) << c.record;
    EXPECT_TRUE(splash().visible()) << c.record;
    EXPECT_FALSE(splash().page_released()) << c.record;
  }
}

TEST_F(InitSetupTest, AMainWindowThatCannotBeBuiltLeavesNoWindowShown) {
  app_->fail_next_create_window("no display");
  auto r = run_init();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail(),
            "init_setup error main_window_create_result,WindowError(\n    \"no display\",\n)");
  // The splash is already hidden when the main window fails, yet its page is still loaded, unlike
  // after a successful start.
  EXPECT_FALSE(splash().visible());
  EXPECT_FALSE(splash().page_released());
  EXPECT_EQ(app_->get_window("utilitybutton"), nullptr);
}

}  // namespace
}  // namespace vx
