/*
 * Builds the surroundings of the flow tests in two layers. The first suite to run starts the fake
 * servers and the runtime, which later suites share through static members until the program ends.
 * Each test then gets its own data folder and database, cleared login values, a new event recorder
 * and reset fakes. TearDown undoes the test's layer in the order tasks, hooks, connections, files,
 * since each may still use the next.
 */
#include "flow_env.hpp"

#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "base/runtime/runtime_handle.hpp"
#include "channel/perform_key_exchange.hpp"
#include "channel/platform_id.hpp"
#include "flows/login/auth_done_state.hpp"
#include "flows/login/login_env.hpp"
#include "platform/folders/folders.hpp"
#include "session/session_state.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/sql_statement.hpp"
#include "support/flow_world.hpp"

namespace vx::testing {
namespace {

std::filesystem::path make_temp_folder(const char* prefix) {
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string of our own.
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

}  // namespace

namespace {
// Destroyed after the fakes (defined before them): removes their folder.
struct SuiteFolderCleanup {
  // A pointer, because the path is still empty when this object is built and is filled in by
  // SetUpTestSuite.
  std::filesystem::path* folder;
  ~SuiteFolderCleanup() {
    std::error_code ignored;
    if (!folder->empty()) std::filesystem::remove_all(*folder, ignored);
  }
};
}  // namespace

std::filesystem::path FlowTest::suite_folder_;
// Statics of one source file are destroyed in reverse order of definition. The path must stay
// defined above this object, whose destructor reads it.
static SuiteFolderCleanup g_cleanup{&FlowTest::suite_folder_for_cleanup()};
std::unique_ptr<FakeBackend> FlowTest::backend_;
std::unique_ptr<FakeIpEcho> FlowTest::ip_echo_;
std::shared_ptr<Runtime> FlowTest::runtime_;

std::filesystem::path& FlowTest::suite_folder_for_cleanup() { return suite_folder_; }

// The fakes and the runtime live for the whole test program: the endpoint
// table is built once per process from the first back-end address.
void FlowTest::SetUpTestSuite() {
  // gtest calls this for each suite derived from FlowTest, but the members are shared, so later
  // calls have nothing to do.
  if (backend_) return;
  // A return of 1 means already initialised, so only negative values are failures.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  suite_folder_ = make_temp_folder("vx_flows_");
  std::filesystem::create_directories(suite_folder_ / "certs");
  FakeBackend::Options options;
  options.cert_dir = (suite_folder_ / "certs").string();
  backend_ = FakeBackend::start(options);
  if (!backend_) return;
  // The back end's server certificate (for 127.0.0.1) serves the IP echo too,
  // so the one CA bundle setting covers both.
  ip_echo_ = std::make_unique<FakeIpEcho>((suite_folder_ / "certs" / "server.pem").string(),
                                          (suite_folder_ / "certs" / "server.key").string());
  // The settings are in place before the runtime exists, so no flow can run without them.
  setenv("VORMILEX_IP_ECHO_URL", ip_echo_->url().c_str(), 1);
  setenv("VORMILEX_CONNECT_TIMEOUT_S", "2", 1);
  setenv("VORMILEX_TIMEOUT_S", "5", 1);
  setenv("VORMILEX_DB_POOL_WAIT_S", "2", 1);
  runtime_ = std::make_shared<Runtime>(4, 4);
  set_runtime_handle(runtime_);
}

void FlowTest::TearDownTestSuite() {}

void FlowTest::SetUp() {
  ASSERT_TRUE(backend_ != nullptr) << "fake back end did not start";
  ASSERT_TRUE(ip_echo_ && ip_echo_->started()) << "fake IP-echo service did not start";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // For a parameterised test both names contain a slash, as in Rows/StoredLoginCases, so the
  // folder becomes a nested one.
  test_folder_ = suite_folder_ / (std::string(info->test_suite_name()) + "." + info->name());
  test_support::use_home_folder(test_folder_);
  test_support::create_fresh_main_database();
  // A fatal assertion in a helper leaves only that helper, so the result has to be asked for here.
  if (::testing::Test::HasFatalFailure()) return;

  session::reset_login_values();
  login::reset_auth_done_for_tests();
  events_ = test_support::record_page_events();

  backend_->reset_all();
  ip_echo_->reset();
  test_support::key_channel_without_exchange(*backend_, "flows-test-platform");
}

void FlowTest::TearDown() {
  settle();
  test_support::test_login_env() = {};
  db::reset_db_pool_for_tests();
  std::error_code ignored;
  std::filesystem::remove_all(test_folder_, ignored);
}

void FlowTest::exec_sql(const std::string& sql) { test_support::exec_on_pool(sql); }

std::optional<AppData> FlowTest::stored_row(const std::string& mobileno) {
  auto row = db_crud::blocking::query_app_data_by_mobile_no(mobileno);
  if (!row) {
    // Distinguishes a failed read from an absent row, as both return nullopt.
    ADD_FAILURE() << row.error().display();
    return std::nullopt;
  }
  return *row;
}

std::int64_t FlowTest::count_rows(const std::string& table) {
  return test_support::count_rows_on_pool(table);
}

std::filesystem::path FlowTest::app_database_file() const {
  auto path = folders::app_database_path();
  return path ? *path : std::filesystem::path();
}

void FlowTest::settle() {
  // Detached tasks of the flows (hooks) finish quickly; give them a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace vx::testing
