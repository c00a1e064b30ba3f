#pragma once
// The world of the credential, share and directory commands in a test: one
// fake back end on 127.0.0.1 for the whole program (the endpoint table is
// built once per process), a runtime, a fresh main database per test, the
// channel keyed without a key exchange, two accounts known to the back end,
// and a sink that records every page event.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "support/fake_backend.hpp"
#include "support/flow_world.hpp"
#include "support/page_event_recorder.hpp"

namespace vx::testing {

using test_support::EventRecorder;
using test_support::PageEvent;

inline const PageEvent kTokenLogout{"generalevent",
                                    R"({"data":{"message":"token not found"},"type":"logout"})"};

// The two users of the back end.
inline constexpr const char* kOwner = "+15550100";
inline constexpr const char* kOwnerToken = "tok-owner";
inline constexpr const char* kFriend = "+15550200";
inline constexpr const char* kFriendToken = "tok-friend";

template <class T>
Task<std::optional<T>> into_optional(Task<T> task) {
  co_return co_await std::move(task);
}

// The error a command ends with, or none when it succeeded.
template <class T>
Task<std::optional<std::string>> error_of(Task<Result<T, ApiError>> task) {
  auto result = co_await std::move(task);
  if (result) co_return std::nullopt;
  co_return result.error().to_json();
}

inline std::string internal_error(const std::string& text) {
  return ApiError::internal(text).to_json();
}

class CredsTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a task to its end; the result need not have a default value.
  template <class T>
  T run(Task<T> task) {
    return std::move(*runtime_->block_on(into_optional(std::move(task))));
  }

  // Acts as that user from now on (the login values a login leaves).
  void log_in_as(const std::string& token);
  void log_out();

  void exec_sql(const std::string& sql);
  std::int64_t count_rows(const std::string& table);
  // (uid, credentials) of EncryptedPass in id order.
  std::vector<std::pair<std::string, std::string>> mirror_rows();
  // The opened request texts one endpoint received since the last reset.
  std::vector<std::string> opened_requests(const std::string& endpoint);
  // Every request the back end received since the last reset.
  std::size_t request_count();

  static FakeBackend& backend() { return *backend_; }
  EventRecorder& events() { return *events_; }

 private:
  static std::filesystem::path suite_folder_;
  static std::unique_ptr<FakeBackend> backend_;
  static std::shared_ptr<Runtime> runtime_;
  std::filesystem::path test_folder_;
  std::shared_ptr<EventRecorder> events_;
};

}  // namespace vx::testing
