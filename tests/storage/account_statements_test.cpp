/*
 * Runs the blocking db_crud calls against the database of the DbTest fixture and checks the
 * results through the calls themselves, through raw SQL and through captured log records. Secret
 * columns are sealed on the way in and opened on the way out with an installation key, which is
 * kept in a first-choice store or, failing that, in a second one. Several tests replace both
 * stores to see what happens when one or both cannot serve. The replacement has to come before the
 * call that is meant to use them.
 */
#include <fstream>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_test_fixture.hpp"
#include "platform/secret_store/key_file_store.hpp"
#include "logger/log_capture.hpp"

namespace vx {
namespace {

using testing_db::DbTest;
namespace crud = db_crud::blocking;

// Fills both secret columns with fixed texts that are easy to search for in raw columns, file
// bytes and logs. isotpverified and isshowwelcome are left at their defaults.
AppDataData account(std::string mobileno) {
  AppDataData d;
  d.mobileno = std::move(mobileno);
  d.salt = "salt-1";
  d.isotpsent = true;
  d.isnewuser = true;
  d.token = "token-secret-123";
  d.pass = "pass-secret-456";
  return d;
}

TEST_F(DbTest, PlatformIdAndKeyRowsAreCreatedReadAndCleared) {
  // An empty table is a successful read that holds nullopt, not an error.
  EXPECT_EQ(crud::read_platform_id().value(), std::nullopt);
  EXPECT_EQ(crud::read_encryption_key().value(), std::nullopt);
  EXPECT_EQ(crud::create_platform_id("abc").value(), (PlatformId{1, "abc"}));
  EXPECT_EQ(crud::read_platform_id().value(), (PlatformId{1, "abc"}));
  // create adds a row and leaves the earlier one, so the id is 2 and the clear that follows
  // reports two rows, then none.
  EXPECT_EQ(crud::create_platform_id("def").value().id, 2);
  EXPECT_EQ(crud::clear_all_platform_ids().value(), 2u);
  EXPECT_EQ(crud::clear_all_platform_ids().value(), 0u);

  EXPECT_EQ(crud::create_encryption_key("channel-key").value(), (EncryptionKeys{1, "channel-key"}));
  EXPECT_EQ(crud::read_encryption_key().value(), (EncryptionKeys{1, "channel-key"}));
  EXPECT_EQ(crud::clear_all_encryption_keys().value(), 1u);
  EXPECT_EQ(logs.count("db_crud: create_platform_id called"), 2);
  for (const auto& r : logs.all()) {
    EXPECT_EQ(r.file, "src/database/db_crud");
    EXPECT_EQ(r.level, LogLevel::Info);  // no level given: an Info record
  }
}

TEST_F(DbTest, AppDataAbsentTextsAreStoredEmptyAndBothLookupsAgree) {
  AppDataData d;
  d.mobileno = "+100";
  d.isshowwelcome = true;
  ASSERT_EQ(crud::create_app_data(d).value(), 1);
  // salt, token and pass were never set, yet they read back as empty strings. That keeps nullopt
  // free for a sealed value that cannot be opened. The one true flag is isshowwelcome.
  AppData expected{1, "+100", "", false, false, false, true, "", ""};
  EXPECT_EQ(crud::query_app_data_by_mobile_no("+100").value(), expected);
  EXPECT_EQ(crud::read_app_data_by_mobile_no("+100").value(), expected);
  EXPECT_EQ(crud::read_app_data_first().value(), expected);
  EXPECT_EQ(crud::query_app_data_by_mobile_no("+200").value(), std::nullopt);
  EXPECT_EQ(column_texts("SELECT salt FROM AppData"), std::vector<std::string>{""});
}

TEST_F(DbTest, AppDataUpdateRewritesEveryMemberOfTheMatchingRow) {
  ASSERT_TRUE(crud::create_app_data(account("+1")).ok());
  ASSERT_TRUE(crud::create_app_data(account("+2")).ok());
  // Only the number and one flag are set here. The update writes the unset members too, so the
  // salt, token and pass of "+1" become empty: a caller has to pass the full record, not just the
  // changes.
  AppDataData changed;
  changed.mobileno = "+1";
  changed.isotpverified = true;
  ASSERT_TRUE(crud::update_app_data_by_mobile_no(changed).ok());
  EXPECT_EQ(crud::query_app_data_by_mobile_no("+1").value(),
            (AppData{1, "+1", "", false, true, false, false, "", ""}));
  EXPECT_EQ(crud::query_app_data_by_mobile_no("+2").value()->token, "token-secret-123");
  changed.mobileno = "+9";
  EXPECT_TRUE(crud::update_app_data_by_mobile_no(changed).ok());  // no row: nothing changes
  // Takes no number: it empties the whole table, both accounts included.
  ASSERT_TRUE(crud::delete_app_data().ok());
  EXPECT_EQ(count_rows("AppData"), 0);
}

TEST_F(DbTest, SecondAccountWithTheSameNumberFailsAndKeepsTheFirst) {
  ASSERT_TRUE(crud::create_app_data(account("+1")).ok());
  auto again = crud::create_app_data(account("+1"));
  ASSERT_FALSE(again.ok());
  // The text after the "Database error: " prefix is SQLite's own message, passed on unchanged.
  EXPECT_EQ(again.error().display(), "Database error: UNIQUE constraint failed: AppData.mobileno");
  EXPECT_EQ(count_rows("AppData"), 1);
}

TEST_F(DbTest, SecretColumnsAreSealedOnDiskAndPlainAboveTheLayer) {
  // Started before the writes so that their log lines are caught. The last check of the test finds
  // one of them; without it, the searches for secrets would also pass on an empty capture.
  logger::testing::LogCapture capture;
  ASSERT_TRUE(crud::create_app_data(account("+1")).ok());
  ASSERT_TRUE(crud::create_encryption_key("channel-key-789").ok());
  // Joins both columns so that one text can be searched for either secret. It begins with the
  // token, so the "v1:" check below speaks for the token alone.
  auto on_disk = column_texts("SELECT token || '|' || pass FROM AppData");
  auto key_on_disk = column_texts("SELECT key FROM EncryptionKeys");
  ASSERT_EQ(on_disk.size(), 1u);
  EXPECT_EQ(on_disk[0].find("token-secret-123"), std::string::npos);
  EXPECT_EQ(on_disk[0].find("pass-secret-456"), std::string::npos);
  EXPECT_EQ(on_disk[0].rfind("v1:", 0), 0u);
  EXPECT_EQ(key_on_disk[0].find("channel-key-789"), std::string::npos);
  // The file itself, journal included, holds no plain secret.
  std::ifstream file(home.database_file(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(bytes.find("token-secret-123"), std::string::npos);
  EXPECT_EQ(bytes.find("channel-key-789"), std::string::npos);

  auto row = crud::read_app_data_first().value();
  EXPECT_EQ(row->token, "token-secret-123");
  EXPECT_EQ(row->pass, "pass-secret-456");
  EXPECT_EQ(crud::read_encryption_key().value()->key, "channel-key-789");
  // S3: the layer's log records never carry them.
  for (const char* secret : {"token-secret-123", "pass-secret-456", "channel-key-789"}) {
    EXPECT_FALSE(logs.any_contains(secret)) << secret;
    EXPECT_FALSE(capture.any_contains(secret)) << secret;
  }
  EXPECT_TRUE(capture.any_contains("db_crud: create_app_data called"));
}

TEST_F(DbTest, SealedValuesThatCannotBeOpenedReadAsAbsent) {
  ASSERT_TRUE(crud::create_app_data(account("+1")).ok());
  ASSERT_TRUE(crud::create_encryption_key("k").ok());
  // Swapped columns, a plain value written by another program, a new key.
  exec("UPDATE AppData SET token = pass, pass = 'plain text'");
  auto row = crud::read_app_data_first().value();
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->token, std::nullopt);
  EXPECT_EQ(row->pass, std::nullopt);
  EXPECT_EQ(row->mobileno, "+1");

  // The fresh stores do not hold the key that sealed "k", so the row is still there but its value
  // cannot be opened.
  db::set_secret_stores_for_tests(secret_store::make_memory_store(),
                                  secret_store::make_memory_store());
  EXPECT_EQ(crud::read_encryption_key().value(), std::nullopt);
  int errors = 0;
  for (const auto& r : logs.all()) {
    if (r.level == LogLevel::Error) {
      ++errors;
      EXPECT_FALSE(compact_json(*r.object).find("v1:") != std::string::npos);
    }
  }
  // One each for token, pass and the encryption key. None of the records may quote the sealed text
  // itself, hence the search for "v1:".
  EXPECT_EQ(errors, 3);
}

TEST_F(DbTest, ReplacingASingleRowTableIsOneTransaction) {
  // On an empty table replace works as a plain create; the second call then has a row to replace.
  ASSERT_TRUE(crud::replace_platform_id("first").ok());
  EXPECT_EQ(crud::replace_platform_id("second").value().platform_id, "second");
  EXPECT_EQ(count_rows("PlatformId"), 1);
  EXPECT_EQ(crud::replace_encryption_key("k2").value().key, "k2");
  EXPECT_EQ(crud::replace_app_data(account("+5")).value(), 1);
  EXPECT_EQ(crud::replace_ble("+5", "dev").value(), (Ble{1, "+5", true, "dev"}));

  // A failing insert leaves the old row.
  for (const char* table : {"PlatformId", "EncryptionKeys", "AppData", "Ble"}) {
    // The trigger refuses only the insert, and ABORT undoes just the statement that failed. A
    // delete run before it is taken back only if both belong to one transaction.
    exec(std::string("CREATE TRIGGER no_insert_") + table + " BEFORE INSERT ON " + table +
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  struct Case {
    const char* table;
    AppError error;
  };
  // The replace calls run here, while the array is built, one after the other. The loop below only
  // looks at the errors they left.
  const Case cases[] = {
      {"PlatformId", crud::replace_platform_id("third").error()},
      {"EncryptionKeys", crud::replace_encryption_key("k3").error()},
      {"AppData", crud::replace_app_data(account("+6")).error()},
      {"Ble", crud::replace_ble("+6", "other").error()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), "Database error: refused") << c.table;
    EXPECT_EQ(count_rows(c.table), 1) << c.table;
  }
  EXPECT_EQ(crud::read_platform_id().value()->platform_id, "second");
  EXPECT_EQ(crud::read_encryption_key().value()->key, "k2");
  EXPECT_EQ(crud::read_app_data_first().value()->mobileno, "+5");
  EXPECT_EQ(crud::read_ble().value()->bleid, "dev");
}

TEST_F(DbTest, RowsOfTheWrongShapeFailTheRead) {
  struct Case {
    const char* setup;
    const char* error_part;
  };
  // SQLite stores all three. 4294967296 is 2^32, one more than 32 bits can hold. x'41' is a blob
  // even though its byte is a letter, and index 1 is the second column, counted from 0. In x'c328'
  // the byte c3 announces a continuation byte that 28 is not, so the text is not UTF-8.
  const Case cases[] = {
      {"INSERT INTO PlatformId (id, platform_id) VALUES (4294967296, 'x')", "out of range"},
      {"INSERT INTO PlatformId (platform_id) VALUES (x'41')",
       "Invalid column type Blob at index: 1"},
      {"INSERT INTO PlatformId (platform_id) VALUES (CAST(x'c328' AS TEXT))", "Conversion error"},
  };
  for (const auto& c : cases) {
    // Cleared first so that the read meets the bad row of this case and not the one before it.
    exec("DELETE FROM PlatformId");
    exec(c.setup);
    auto r = crud::read_platform_id();
    ASSERT_FALSE(r.ok()) << c.setup;
    EXPECT_EQ(r.error().kind(), AppError::Kind::DatabaseError);
    EXPECT_NE(r.error().display().find(c.error_part), std::string::npos) << r.error().display();
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Fails both calls with an error, which is different from a store that answers but holds nothing.
// find() is left to the base class.
class NoSecretService final : public secret_store::SecretStore {
 public:
  AppResult<std::optional<std::string>> lookup(const std::string&) override {
    return err(AppError::internal("Secret Service lookup failed: not provided"));
  }
  AppResult<Unit> store(const std::string&, const std::string&) override {
    return err(AppError::internal("Secret Service store failed: not provided"));
  }
  std::string_view kind() const override { return "secret service"; }
};

// A Secret Service with no keyring yet: making one would prompt.
class NoDefaultKeyring final : public secret_store::SecretStore {
 public:
  // A successful lookup without a value, as from a store that is merely new. Only find() below
  // tells that nothing can be stored here.
  AppResult<std::optional<std::string>> lookup(const std::string&) override {
    return std::optional<std::string>{};
  }
  AppResult<Unit> store(const std::string&, const std::string&) override {
    return err(AppError::internal("Secret Service store failed: would prompt"));
  }
  std::string_view kind() const override { return "secret service"; }
  AppResult<secret_store::Finding> find(const std::string&) override {
    secret_store::Finding finding;
    finding.can_store = false;
    finding.why_not = "the Secret Service has no default keyring";
    return finding;
  }
};

TEST_F(DbTest, WithoutAnUnlockedDefaultKeyringTheKeyFileIsUsedWithOneWarningSayingWhy) {
  db::set_secret_stores_for_tests(
      std::make_shared<NoDefaultKeyring>(),
      secret_store::make_key_file_store(home.root() / "config/kastorvin/vormilex"));
  // Sealing and opening both need the installation key. The one warning expected below shows that
  // the choice of the key file is not reported again for the read.
  ASSERT_TRUE(db_crud::blocking::create_encryption_key("k1").ok());
  EXPECT_EQ(db_crud::blocking::read_encryption_key().value()->key, "k1");
  int count = 0;
  for (const auto& r : logs.all()) {
    if (r.level != LogLevel::Warning) continue;
    ++count;
    EXPECT_EQ(r.message,
              "db_secrets The Secret Service has no unlocked default keyring, the installation key "
              "is kept in a key file");
  }
  EXPECT_EQ(count, 1);
}

TEST_F(DbTest, WithoutASecretServiceTheKeyFileIsUsedWithOneWarning) {
  db::set_secret_stores_for_tests(
      std::make_shared<NoSecretService>(),
      secret_store::make_key_file_store(home.root() / "config/kastorvin/vormilex"));
  ASSERT_TRUE(db_crud::blocking::create_encryption_key("k1").ok());
  ASSERT_TRUE(db_crud::blocking::create_encryption_key("k2").ok());
  // Both rows exist, since create does not replace; the read returns the first.
  EXPECT_EQ(db_crud::blocking::read_encryption_key().value()->key, "k1");
  int warnings = 0;
  for (const auto& r : logs.all()) {
    if (r.level == LogLevel::Warning) {
      ++warnings;
      EXPECT_EQ(
          r.message,
          "db_secrets No Secret Service answered, the installation key is kept in a key file");
    }
  }
  // Three calls needed the key, yet the fallback is reported once, and with other words than for a
  // missing keyring.
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(
      std::filesystem::exists(home.root() / "config/kastorvin/vormilex/installation-key.key"));
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST_F(DbTest, WithoutAnyKeyStoreSecretWritesFailAndWriteNothing) {
  // A regular file stands where a folder is needed, so blocker/keys cannot be created whatever
  // rights the user has. The temporary stream is closed at the end of the statement, before the
  // store is made.
  std::ofstream(home.root() / "blocker") << "a file, not a folder";
  db::set_secret_stores_for_tests(std::make_shared<NoSecretService>(),
                                  secret_store::make_key_file_store(home.root() / "blocker/keys"));
  AppDataData d;
  d.mobileno = "+1";
  d.token = "tok";
  auto r = db_crud::blocking::create_app_data(d);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), AppError::Kind::DatabaseError);
  // Only the start is compared; the rest carries the reason.
  EXPECT_EQ(r.error().display().rfind("Database error: installation key not available: ", 0), 0u);
  EXPECT_FALSE(db_crud::blocking::create_encryption_key("k").ok());
  // The number alone needed no key, but the row is not written without its token: a failed seal
  // stops the whole insert.
  EXPECT_EQ(count_rows("AppData"), 0);
  EXPECT_EQ(count_rows("EncryptionKeys"), 0);
}

}  // namespace
}  // namespace vx
