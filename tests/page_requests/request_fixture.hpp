#pragma once
// A fresh main database (with its tables) in a private temporary home for
// each test, a small runtime as the program's runtime, and the "db-event"
// replies collected from a recording event sink.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/secret_columns.hpp"
#include "session/event_sink.hpp"
#include "commands/page_requests/json_request.hpp"
#include "commands/page_requests/process_frontend_request.hpp"
#include "platform/secret_store/secret_store.hpp"
#include "support/doubles/memory_secret_store.hpp"
#include "support/side_connection.hpp"
#include "support/temp_home.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::testing_front {

struct SentEvent {
  std::string name;
  std::string payload;
};

// Collects every event sent through its sink, from any thread.
class RecordingSink {
 public:
  EventSink sink() {
    return [this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({name, payload});
    };
  }
  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
};

using test_support::TempHome;

class FrontendRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = std::make_shared<Runtime>(4, 8);
    set_runtime_handle(runtime_);
    db::set_secret_stores_for_tests(secret_store::make_memory_store(),
                                    secret_store::make_memory_store());
    db::PoolSettings settings;
    settings.max_size = 4;
    settings.wait = std::chrono::milliseconds(1000);
    settings.busy_timeout_ms = 2000;
    db::reset_db_pool_for_tests(settings);
    auto locked = db::lock_db_pool();
    ASSERT_NE(locked.pool(), nullptr);
    auto connection = locked.pool()->get();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(db::create_tables(connection->handle()).ok());
  }
  void TearDown() override {
    if (raw_) sqlite3_close(raw_);
    raw_ = nullptr;
    db::reset_db_pool_for_tests();
    runtime_->shutdown();
    reset_runtime_handle_for_tests();
  }

  // The request through the whole path: read, dispatched, answered once.
  std::string reply_to(const std::string& request_text) {
    auto request = read_json_request(request_text);
    EXPECT_TRUE(request.ok()) << request_text << ": " << (request.ok() ? "" : request.error());
    if (!request) return {};
    RecordingSink recorder;
    runtime_->block_on(process_frontend_request(std::move(*request), recorder.sink()));
    const auto events = recorder.events();
    EXPECT_EQ(events.size(), 1u) << request_text;
    if (events.size() != 1) return {};
    EXPECT_EQ(events[0].name, "db-event");
    return events[0].payload;
  }

  // A separate connection to the same file, as another program would open it.
  sqlite3* raw() {
    if (!raw_) {
      EXPECT_EQ(sqlite3_open(home_.database_file().c_str(), &raw_), SQLITE_OK);
    }
    return raw_;
  }
  void exec(const std::string& sql) { test_support::exec_on(raw(), sql); }
  long long count_rows(const std::string& table) {
    return test_support::count_rows_on(raw(), table);
  }

  TempHome home_;
  std::shared_ptr<Runtime> runtime_;

 private:
  sqlite3* raw_ = nullptr;
};

}  // namespace vx::testing_front
