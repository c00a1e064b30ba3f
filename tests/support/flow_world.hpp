#pragma once
// What the flow test programs share: a per-test folder as the user's home, a
// fresh main database in it, statements run through the pool, the channel
// keyed as a finished key exchange leaves it, the page events the flows send
// and the opened requests the fake back end received.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel/perform_key_exchange.hpp"
#include "channel/platform_id.hpp"
#include "flows/login/login_env.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "storage/lib/sql_statement.hpp"
#include "support/fake_backend.hpp"
#include "support/page_event_recorder.hpp"

namespace vx::test_support {

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME inside the folder, which is made.
inline void use_home_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
}

// A new pool on the data folder's main database, with every table made.
inline void create_fresh_main_database() {
  db::reset_db_pool_for_tests();
  auto locked = db::lock_db_pool();
  ASSERT_NE(locked.pool(), nullptr);
  auto connection = locked.pool()->get();
  ASSERT_TRUE(connection.ok()) << connection.error();
  auto created = db::create_tables(connection->handle());
  ASSERT_TRUE(created.ok()) << created.error().display();
}

inline void exec_on_pool(const std::string& sql) {
  auto connection = db::get_db_connection();
  ASSERT_TRUE(connection.ok()) << connection.error().display();
  auto done = db::execute(connection->handle(), sql);
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error().display();
}

// The rows of a table (with an optional WHERE clause), or -1 on any failure.
inline std::int64_t count_rows_on_pool(const std::string& table) {
  auto connection = db::get_db_connection();
  if (!connection) return -1;
  auto count =
      db::query_first<std::int64_t>(connection->handle(), "SELECT COUNT(*) FROM " + table,
                                    [](const db::Statement& stmt) { return stmt.column_i64(0); });
  return count && count->has_value() ? **count : -1;
}

// The channel key as the back end writes it: URL-safe base64 without padding.
inline std::string b64url_no_padding(const unsigned char* bytes, std::size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(text.find('\0'));
  return text;
}

// A fresh random channel key for the platform id, known to this process and
// to the fake back end, without a key exchange.
inline void key_channel_without_exchange(vx::testing::FakeBackend& backend,
                                         const std::string& platform) {
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  const std::string key_text = b64url_no_padding(key, sizeof key);
  PLATFORMID.write(platform);
  NETWORKKEY.write(key_text);
  backend.set_session_key(platform, key_text);
}

// The login environment the running test hands to the flows; a test may add
// entries before it calls them.
inline login::LoginEnv& test_login_env() {
  static login::LoginEnv env;
  return env;
}

// A new test login environment whose page events go to a new recorder.
inline std::shared_ptr<EventRecorder> record_page_events() {
  auto events = std::make_shared<EventRecorder>();
  test_login_env() = {};
  test_login_env().send_to_frontend = [events](const std::string& name,
                                               const std::string& payload) {
    events->record(name, payload);
  };
  return events;
}

// The opened request texts one endpoint received, oldest first.
inline std::vector<std::string> opened_requests(vx::testing::FakeBackend& backend,
                                                const std::string& endpoint) {
  std::vector<std::string> opened;
  for (const auto& record : backend.requests()) {
    if (record.value("endpoint", "") == endpoint && record["opened"].is_string()) {
      opened.push_back(record["opened"].get<std::string>());
    }
  }
  return opened;
}

}  // namespace vx::test_support
