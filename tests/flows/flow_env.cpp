#include "flow_env.hpp"

#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "api_db_processing/common/platformid.hpp"
#include "api_db_processing/login_processing/auth_done_state.hpp"
#include "api_db_processing/login_processing/login_hooks.hpp"
#include "database/db_crud/db_crud.hpp"
#include "database/lib/db_pool.hpp"
#include "database/lib/schema.hpp"
#include "database/lib/sql_statement.hpp"
#include "database/process_frontend_request/session_state.hpp"
#include "platform/folders/folders.hpp"
#include "utils/network_encrypt_decrypt/networkkey.hpp"
#include "utils/runtime/runtime_handle.hpp"

namespace vx::testing {
namespace {

std::string b64url_no_padding(const unsigned char* bytes, std::size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(text.find('\0'));
  return text;
}

std::filesystem::path make_temp_folder(const char* prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

}  // namespace

std::vector<std::string> opened_requests(FakeBackend& backend, const std::string& endpoint) {
  std::vector<std::string> opened;
  for (const auto& record : backend.requests()) {
    if (record.value("endpoint", "") == endpoint && record["opened"].is_string()) {
      opened.push_back(record["opened"].get<std::string>());
    }
  }
  return opened;
}

namespace {
// Destroyed after the fakes (defined before them): removes their folder.
struct SuiteFolderCleanup {
  std::filesystem::path* folder;
  ~SuiteFolderCleanup() {
    std::error_code ignored;
    if (!folder->empty()) std::filesystem::remove_all(*folder, ignored);
  }
};
}  // namespace

std::filesystem::path FlowTest::suite_folder_;
static SuiteFolderCleanup g_cleanup{&FlowTest::suite_folder_for_cleanup()};
std::unique_ptr<FakeBackend> FlowTest::backend_;
std::unique_ptr<FakeIpEcho> FlowTest::ip_echo_;
std::shared_ptr<Runtime> FlowTest::runtime_;

std::filesystem::path& FlowTest::suite_folder_for_cleanup() { return suite_folder_; }

// The fakes and the runtime live for the whole test program: the endpoint
// table is built once per process from the first back-end address.
void FlowTest::SetUpTestSuite() {
  if (backend_) return;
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
  test_folder_ = suite_folder_ / (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::create_directories(test_folder_);
  setenv("HOME", test_folder_.c_str(), 1);
  setenv("XDG_DATA_HOME", (test_folder_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (test_folder_ / "config").c_str(), 1);

  db::reset_db_pool_for_tests();
  {
    auto locked = db::lock_db_pool();
    ASSERT_NE(locked.pool(), nullptr);
    auto connection = locked.pool()->get();
    ASSERT_TRUE(connection.ok()) << connection.error();
    auto created = db::create_tables(connection->handle());
    ASSERT_TRUE(created.ok()) << created.error().display();
  }

  session::reset_login_values();
  login::reset_auth_done_for_tests();
  events_ = std::make_shared<EventRecorder>();
  login::LoginHooks hooks;
  hooks.send_to_frontend = [events = events_](const std::string& name, const std::string& payload) {
    events->record(name, payload);
  };
  login::set_login_hooks(hooks);

  backend_->reset_all();
  ip_echo_->reset();
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  const std::string key_text = b64url_no_padding(key, sizeof key);
  PLATFORMID.write("flows-test-platform");
  NETWORKKEY.write(key_text);
  backend_->set_session_key("flows-test-platform", key_text);
}

void FlowTest::TearDown() {
  settle();
  login::set_login_hooks({});
  db::reset_db_pool_for_tests();
  std::error_code ignored;
  std::filesystem::remove_all(test_folder_, ignored);
}

void FlowTest::exec_sql(const std::string& sql) {
  auto connection = db::get_db_connection();
  ASSERT_TRUE(connection.ok()) << connection.error().display();
  auto done = db::execute(connection->handle(), sql);
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error().display();
}

std::optional<AppData> FlowTest::stored_row(const std::string& mobileno) {
  auto row = db_crud::blocking::query_app_data_by_mobile_no(mobileno);
  if (!row) {
    ADD_FAILURE() << row.error().display();
    return std::nullopt;
  }
  return *row;
}

std::int64_t FlowTest::count_rows(const std::string& table) {
  auto connection = db::get_db_connection();
  if (!connection) return -1;
  auto count =
      db::query_first<std::int64_t>(connection->handle(), "SELECT COUNT(*) FROM " + table,
                                    [](const db::Statement& stmt) { return stmt.column_i64(0); });
  return count && count->has_value() ? **count : -1;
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
