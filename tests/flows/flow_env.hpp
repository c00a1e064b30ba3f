#pragma once
// The world the login flows run in during a test: a fake back end and a fake
// IP-echo service on 127.0.0.1 (started once per test program), a runtime,
// a fresh main database in a temporary data folder per test, the channel
// keyed without a key exchange, and a sink that records every page event.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/ip_echo/fake_ip_echo.hpp"
#include "support/fake_backend.hpp"
#include "support/flow_world.hpp"
#include "support/page_event_recorder.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/db_rows.hpp"

namespace vx::testing {

using test_support::EventRecorder;
using test_support::PageEvent;

// The opened request texts one endpoint received, oldest first.
using test_support::opened_requests;

template <class T>
Task<std::optional<T>> into_optional(Task<T> task) {
  co_return co_await std::move(task);
}

class FlowTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static std::filesystem::path& suite_folder_for_cleanup();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a task to its end on the runtime; the result need not have a
  // default value.
  template <class T>
  T run(Task<T> task) {
    return std::move(*runtime_->block_on(into_optional(std::move(task))));
  }
  void run(Task<void> task) { runtime_->block_on(std::move(task)); }

  // A statement on a connection of the main database, for setting up cases.
  void exec_sql(const std::string& sql);
  // The stored account row with plain token and pass, as db_crud reads it.
  std::optional<AppData> stored_row(const std::string& mobileno);
  std::int64_t count_rows(const std::string& table);
  std::filesystem::path app_database_file() const;
  // Waits until the runtime has run the tasks started so far.
  void settle();

  static FakeBackend& backend() { return *backend_; }
  static FakeIpEcho& ip_echo() { return *ip_echo_; }
  EventRecorder& events() { return *events_; }

  std::filesystem::path test_folder_;

 private:
  static std::filesystem::path suite_folder_;
  static std::unique_ptr<FakeBackend> backend_;
  static std::unique_ptr<FakeIpEcho> ip_echo_;
  static std::shared_ptr<Runtime> runtime_;
  std::shared_ptr<EventRecorder> events_;
};

}  // namespace vx::testing
