// The start keeps the main loop turning through its two waits, the log
// buffer is flushed every second for the whole run, and the way out flushes
// what is left.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.hpp"
#include "program/orderly_quit.hpp"
#include "platform/folders/folders.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_writer.hpp"
#include "logger/logger_state.hpp"

namespace vx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class StartupLoopTest : public testing::AppFixture {
 protected:
  static std::size_t log_rows_with(const std::string& message) {
    auto folder = folders::find_data_folder();
    if (!folder) return 0;
    auto path = *folder / folders::kLogDatabaseFileName;
    if (!std::filesystem::exists(path)) return 0;
    try {
      SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
      SQLite::Statement q(db, "SELECT COUNT(*) FROM logs WHERE message = ?");
      q.bind(1, message);
      return q.executeStep() ? static_cast<std::size_t>(q.getColumn(0).getInt64()) : 0;
    } catch (const std::exception&) {
      return 0;  // not made yet
    }
  }
  // How long until the record is in the log database, or none.
  static std::optional<Clock::duration> time_to_row(const std::string& message,
                                                    Clock::time_point from, Clock::duration max) {
    while (Clock::now() - from < max) {
      if (log_rows_with(message) > 0) return Clock::now() - from;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  static LogMessage page_record(std::string message) {
    LogMessage m;
    m.message = std::move(message);
    m.file = "splashscreen.js";
    m.lineno = 1;
    m.is_prod = true;
    m.is_console = false;
    return m;
  }
};

TEST_F(StartupLoopTest, APageRecordReachesTheLogDatabaseWithinASecondAllRunLong) {
  ASSERT_TRUE(block_on(testing::test_env()->startup.logger_initialized()));
  testing::test_env()->startup.start_log_flush_task();
  // The tick keeps coming: a record after the first tick is written too.
  for (const char* message : {"first page record", "later page record"}) {
    std::this_thread::sleep_for(1300ms);
    const auto sent = Clock::now();
    runtime_->block_on(log_write(page_record(message)));
    auto took = time_to_row(message, sent, 3s);
    ASSERT_TRUE(took) << message << " never reached the log database";
    // One tick of 1 s, plus the writer and the batch.
    EXPECT_LT(*took, 1500ms) << message;
  }
}

TEST_F(StartupLoopTest, FinishRunWritesTheBufferedPageRecords) {
  ASSERT_TRUE(block_on(testing::test_env()->startup.logger_initialized()));
  // No tick is running: only the quit can write these.
  for (int i = 0; i < 3; ++i) {
    runtime_->block_on(log_write(page_record("record before quit " + std::to_string(i))));
  }
  finish_run();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log_rows_with("record before quit " + std::to_string(i)), 1u) << i;
  }
  EXPECT_TRUE(log_buffer_empty());
}

TEST_F(StartupLoopTest, TheMainLoopRunsDuringTheStartWaits) {
  set_startup_timing({0ms, 400ms, 400ms});
  // Only the steps of the hook itself matter here.
  auto& n = testing::test_env()->startup;
  n.take_database_and_create_tables = [] {
    StartupDatabase db;
    db.hold = std::make_shared<int>(0);
    return db;
  };
  n.logger_initialized = []() -> Task<bool> { co_return false; };
  n.clear_all_passes = []() -> Task<AppResult<Unit>> { co_return Unit{}; };
  n.read_platform_id = []() -> Task<AppResult<std::optional<PlatformId>>> {
    co_return std::optional<PlatformId>(PlatformId{1, "id"});
  };
  n.perform_key_exchange = []() -> Task<AppResult<std::string>> { co_return std::string("k"); };
  n.set_network_key = [](std::string) -> Task<void> { co_return; };
  n.set_platform_id = [](std::string) -> Task<void> { co_return; };

  std::atomic<bool> tray_when_posted_ran{true};
  std::atomic<std::int64_t> posted_ran_after_ms{-1};
  std::promise<void> hook_returned;
  app_->set_setup_hook([&]() -> Result<Unit, std::string> {
    auto r = setup_app(app_, testing::test_startup());
    hook_returned.set_value();
    return r;
  });
  const auto start = Clock::now();
  std::thread main_thread([&] { (void)app_->run({"vormilex-desktop"}); });
  ASSERT_EQ(hook_returned.get_future().wait_for(2s), std::future_status::ready);
  // Work posted to the main loop in the middle of the first wait runs then,
  // not after the hook's last step (which builds the tray).
  std::this_thread::sleep_for(150ms);
  app_->post([&] {
    posted_ran_after_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    tray_when_posted_ran = app_->memory_tray().config().has_value();
  });
  EXPECT_TRUE(logs_.wait_for("All necessary tables have been created or verified."));
  for (int i = 0; i < 300 && !app_->memory_tray().config(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(app_->memory_tray().config());
  const auto tray_after = Clock::now() - start;
  app_->exit(0);
  main_thread.join();
  EXPECT_GE(posted_ran_after_ms.load(), 0);
  EXPECT_LT(posted_ran_after_ms.load(), 400);
  EXPECT_FALSE(tray_when_posted_ran.load());
  // The waits are still there: the tray comes after both.
  EXPECT_GE(tray_after, 800ms);
}

}  // namespace
}  // namespace vx
