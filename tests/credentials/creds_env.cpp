/*
 * Builds the surroundings in which the command tests run, in two layers. The temporary folder, the
 * fake back end and the runtime are made once and shared by all suites derived from the fixture,
 * while each test gets its own home folder, database, event recorder and freshly logged-in owner.
 * Tests then drive commands through the runtime and look at the outcome from both sides: the
 * requests the back end saw and the rows left in the local tables. SQL helpers go through the same
 * connection pool as the commands, so that pool must be reset before a test's folder is removed.
 */
#include "creds_env.hpp"

#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "base/runtime/runtime_handle.hpp"
#include "channel/perform_key_exchange.hpp"
#include "channel/platform_id.hpp"
#include "flows/login/login_env.hpp"
#include "session/session_state.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/sql_statement.hpp"
#include "support/flow_world.hpp"

namespace vx::testing {
namespace {

constexpr const char* kPlatform = "creds-test-platform";

// Removes the suite folder when the program ends. The error_code form is used so that a failed
// removal does not throw out of a destructor, and an empty path means that no folder was ever
// made.
struct FolderCleanup {
  std::filesystem::path folder;
  ~FolderCleanup() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};
// Destroyed after the back end (a static member defined below) is stopped.
FolderCleanup g_cleanup;

}  // namespace

std::filesystem::path CredsTest::suite_folder_;
std::unique_ptr<FakeBackend> CredsTest::backend_;
// Static objects are destroyed in reverse order of definition, so this reference to the runtime is
// dropped before the back end goes.
std::shared_ptr<Runtime> CredsTest::runtime_;

void CredsTest::SetUpTestSuite() {
  // The test framework calls this once for each suite, but these members belong to the shared base
  // class. Later suites find the back end running and keep it.
  if (backend_) return;
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::string pattern = (std::filesystem::temp_directory_path() / "vx_creds_XXXXXX").string();
  // mkdtemp writes the real name over the XXXXXX in the string's own buffer, so pattern holds the
  // created path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  suite_folder_ = pattern;
  g_cleanup.folder = suite_folder_;
  backend_ = FakeBackend::start();
  setenv("VORMILEX_CONNECT_TIMEOUT_S", "2", 1);
  setenv("VORMILEX_TIMEOUT_S", "5", 1);
  setenv("VORMILEX_DB_POOL_WAIT_S", "2", 1);
  runtime_ = std::make_shared<Runtime>(4, 4);
  set_runtime_handle(runtime_);
}

void CredsTest::SetUp() {
  ASSERT_TRUE(backend_ != nullptr) << "fake back end did not start";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  test_folder_ = suite_folder_ / (std::string(info->test_suite_name()) + "." + info->name());
  test_support::use_home_folder(test_folder_);
  test_support::create_fresh_main_database();
  // A fatal failure inside a helper only leaves that helper. Without this check the setup would go
  // on without a usable database.
  if (::testing::Test::HasFatalFailure()) return;

  session::reset_login_values();
  events_ = test_support::record_page_events();

  // The reset comes before the channel key and the accounts, which are set up anew for each test.
  backend_->reset_all();
  test_support::key_channel_without_exchange(*backend_, kPlatform);
  backend_->add_account({{"mobileno", kOwner}, {"pass", "p1"}, {"token", kOwnerToken}});
  backend_->add_account({{"mobileno", kFriend}, {"pass", "p2"}, {"token", kFriendToken}});
  log_in_as(kOwnerToken);
}

// The pool lets go of its connections before the database files under the test folder are deleted.
void CredsTest::TearDown() {
  test_support::test_login_env() = {};
  db::reset_db_pool_for_tests();
  std::error_code ignored;
  std::filesystem::remove_all(test_folder_, ignored);
}

void CredsTest::log_in_as(const std::string& token) { session::set_user_token(token); }
void CredsTest::log_out() { session::reset_login_values(); }

void CredsTest::exec_sql(const std::string& sql) { test_support::exec_on_pool(sql); }

std::int64_t CredsTest::count_rows(const std::string& table) {
  return test_support::count_rows_on_pool(table);
}

// Reads the mirror in insertion order. On a storage error it returns an empty list but also
// records a failure, so a test that expects an empty mirror cannot pass by accident.
std::vector<std::pair<std::string, std::string>> CredsTest::mirror_rows() {
  using Row = std::pair<std::string, std::string>;
  auto connection = db::get_db_connection();
  if (!connection) {
    ADD_FAILURE() << connection.error().display();
    return {};
  }
  auto rows = db::query_all<Row>(connection->handle(),
                                 "SELECT uid, credentials FROM EncryptedPass ORDER BY id",
                                 [](const db::Statement& stmt) -> AppResult<Row> {
                                   auto uid = stmt.column_text(0);
                                   if (!uid) return err(std::move(uid).error());
                                   auto text = stmt.column_text(1);
                                   if (!text) return err(std::move(text).error());
                                   return Row{*uid, *text};
                                 });
  if (!rows) {
    ADD_FAILURE() << rows.error().display();
    return {};
  }
  return *rows;
}

std::vector<std::string> CredsTest::opened_requests(const std::string& endpoint) {
  return test_support::opened_requests(*backend_, endpoint);
}

std::size_t CredsTest::request_count() { return backend_->requests().size(); }

}  // namespace vx::testing
