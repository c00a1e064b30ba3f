#include "creds_env.hpp"

#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "api_db_processing/common/platformid.hpp"
#include "api_db_processing/login_processing/login_hooks.hpp"
#include "database/lib/db_pool.hpp"
#include "database/lib/schema.hpp"
#include "database/lib/sql_statement.hpp"
#include "database/process_frontend_request/session_state.hpp"
#include "utils/network_encrypt_decrypt/networkkey.hpp"
#include "utils/runtime/runtime_handle.hpp"

namespace vx::testing {
namespace {

constexpr const char* kPlatform = "creds-test-platform";

std::string b64url_no_padding(const unsigned char* bytes, std::size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(text.find('\0'));
  return text;
}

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
std::shared_ptr<Runtime> CredsTest::runtime_;

void CredsTest::SetUpTestSuite() {
  if (backend_) return;
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::string pattern = (std::filesystem::temp_directory_path() / "vx_creds_XXXXXX").string();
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
  events_ = std::make_shared<EventRecorder>();
  login::LoginHooks hooks;
  hooks.send_to_frontend = [events = events_](const std::string& name, const std::string& payload) {
    events->record(name, payload);
  };
  login::set_login_hooks(hooks);

  backend_->reset_all();
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  const std::string key_text = b64url_no_padding(key, sizeof key);
  PLATFORMID.write(kPlatform);
  NETWORKKEY.write(key_text);
  backend_->set_session_key(kPlatform, key_text);
  backend_->add_account({{"mobileno", kOwner}, {"pass", "p1"}, {"token", kOwnerToken}});
  backend_->add_account({{"mobileno", kFriend}, {"pass", "p2"}, {"token", kFriendToken}});
  log_in_as(kOwnerToken);
}

void CredsTest::TearDown() {
  login::set_login_hooks({});
  db::reset_db_pool_for_tests();
  std::error_code ignored;
  std::filesystem::remove_all(test_folder_, ignored);
}

void CredsTest::log_in_as(const std::string& token) { session::set_user_token(token); }
void CredsTest::log_out() { session::reset_login_values(); }

void CredsTest::exec_sql(const std::string& sql) {
  auto connection = db::get_db_connection();
  ASSERT_TRUE(connection.ok()) << connection.error().display();
  auto done = db::execute(connection->handle(), sql);
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error().display();
}

std::int64_t CredsTest::count_rows(const std::string& table) {
  auto connection = db::get_db_connection();
  if (!connection) return -1;
  auto count =
      db::query_first<std::int64_t>(connection->handle(), "SELECT COUNT(*) FROM " + table,
                                    [](const db::Statement& stmt) { return stmt.column_i64(0); });
  return count && count->has_value() ? **count : -1;
}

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
  std::vector<std::string> opened;
  for (const auto& record : backend_->requests()) {
    if (record.value("endpoint", "") == endpoint && record["opened"].is_string()) {
      opened.push_back(record["opened"].get<std::string>());
    }
  }
  return opened;
}

std::size_t CredsTest::request_count() { return backend_->requests().size(); }

}  // namespace vx::testing
