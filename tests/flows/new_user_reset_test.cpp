// The new-user reset, against a real main database.
#include <gtest/gtest.h>

#include "flow_env.hpp"
#include "flows/login/initnewuser.hpp"
#include "flows/login/login_env.hpp"
#include "flows/login/phone_check.hpp"
#include "session/session_state.hpp"
#include "storage/db_crud/db_crud.hpp"

namespace vx::testing {
namespace {

// Every test here starts from the FlowTest set-up and adds rows by direct SQL, so what the reset
// finds does not depend on other flows.
class NewUserResetTest : public FlowTest {
 protected:
  // The AppData row is the opposite of what a reset leaves: both OTP flags 1, both newcomer flags
  // 0, token and pass NULL instead of empty. A row that was kept or only partly updated would
  // therefore show in the checks.
  void fill_user_tables() {
    exec_sql(
        "INSERT INTO AppData (mobileno, salt, isotpsent, isotpverified, isnewuser, "
        "isshowwelcome, token, pass) VALUES ('old', 's', 1, 1, 0, 0, NULL, NULL)");
    exec_sql("INSERT INTO EncryptedPass (uid, credentials) VALUES ('u1', 'sealed')");
    exec_sql(
        "INSERT INTO Pass (uid, name, url, onlyble, data, passtype, passperiod) "
        "VALUES ('u1', 'n', 'https://a.example', 0, 'd', 't', 'p')");
    exec_sql("INSERT INTO Directory (dataid, mobileno, name, email) VALUES ('d', 'm', 'n', 'e')");
    exec_sql("INSERT INTO PlatformId (platform_id) VALUES ('pid-1')");
    exec_sql("INSERT INTO EncryptionKeys (key) VALUES ('k')");
  }
};

TEST_F(NewUserResetTest, LeavesOneFreshRowKeepsInstallationRowsAndSettingsRows) {
  auto settings = run(db_crud::create_app_settings());
  ASSERT_TRUE(settings.ok());
  // 7 differs from the default of 2 checked below, so a settings row that merely survived the
  // reset would be noticed.
  exec_sql("UPDATE AppSettings SET maxauthtime = 7");
  fill_user_tables();

  auto reset = run(login::initnewuser("+15550100"));
  ASSERT_TRUE(reset.ok()) << reset.error().text();
  EXPECT_TRUE(*reset);

  // Only EncryptedPass, Pass and Directory were filled above; for the other tables the zero shows
  // just that the reset adds nothing.
  for (const char* table : {"EncryptedPass", "Pass", "PassUsage", "SharedPass",
                            "EncryptedSharedPass", "Directory", "Ble"}) {
    EXPECT_EQ(count_rows(table), 0) << table;
  }
  EXPECT_EQ(count_rows("PlatformId"), 1);
  EXPECT_EQ(count_rows("EncryptionKeys"), 1);
  // The settings rows are there again, with their defaults.
  EXPECT_EQ(count_rows("AuthSettings WHERE id = 1"), 1);
  EXPECT_EQ(count_rows("AppSettings"), 1);
  EXPECT_EQ(count_rows("AppSettings WHERE maxauthtime = 2"), 1);

  // The seeded row was stored under 'old', so a total of one together with a hit for the new
  // number means replacement, not a second row.
  EXPECT_EQ(count_rows("AppData"), 1);
  auto row = stored_row("+15550100");
  ASSERT_TRUE(row.has_value());
  const AppData& fresh = *row;
  EXPECT_EQ(fresh.salt, std::optional<std::string>(""));
  EXPECT_EQ(fresh.token, std::optional<std::string>(""));
  EXPECT_EQ(fresh.pass, std::optional<std::string>(""));
  EXPECT_TRUE(fresh.isnewuser);
  EXPECT_TRUE(fresh.isshowwelcome);
  EXPECT_FALSE(fresh.isotpsent);
  EXPECT_FALSE(fresh.isotpverified);
  EXPECT_EQ(session::user_mobileno(), "+15550100");
}

TEST_F(NewUserResetTest, SecondResetOfTheSameNumberAndAnEmptyNumberSucceed) {
  ASSERT_TRUE(run(login::initnewuser("+15550100")).ok());
  ASSERT_TRUE(run(login::initnewuser("+15550100")).ok());
  EXPECT_EQ(count_rows("AppData"), 1);
  // An empty number is stored like any other, as '' and not NULL, and also replaces the number in
  // the session.
  ASSERT_TRUE(run(login::initnewuser("")).ok());
  EXPECT_EQ(count_rows("AppData WHERE mobileno = ''"), 1);
  EXPECT_EQ(session::user_mobileno(), "");
}

TEST_F(NewUserResetTest, FailingDeleteStopsWithTheEarlierTablesEmptied) {
  fill_user_tables();
  // Without its table the delete on Pass fails. AppData and EncryptedPass are emptied before that
  // point and stay empty, as nothing is rolled back, while Directory comes later and keeps its
  // row.
  exec_sql("DROP TABLE Pass");
  // A known value shows that a failed reset leaves the session's number alone.
  session::set_user_mobileno("before");

  auto reset = run(login::initnewuser("+15550100"));
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error(), ApiError::internal("Unexpected error"));
  EXPECT_EQ(count_rows("AppData"), 0);
  EXPECT_EQ(count_rows("EncryptedPass"), 0);
  EXPECT_EQ(count_rows("Directory"), 1);
  EXPECT_EQ(session::user_mobileno(), "before");
}

TEST_F(NewUserResetTest, RegistrationStopsBeforeTheBackEndWhenTheResetFails) {
  exec_sql("DROP TABLE Pass");
  auto checked = run(login::phonenextclick(test_support::test_login_env(), "+15550100"));
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(
      checked.error(),
      ApiError::internal("phonenextclick performnetworkoperation update_appdata_result error: "
                         "InternalError(\n    \"Unexpected error\",\n)"));
  EXPECT_TRUE(opened_requests(backend(), "usercheck").empty());
}

TEST_F(NewUserResetTest, FailingInsertAnswersItsPrefixAndTheDebugForm) {
  // The trigger refuses inserts only, so the deletes still pass and the failure comes from writing
  // the fresh row.
  exec_sql(
      "CREATE TRIGGER no_insert BEFORE INSERT ON AppData BEGIN "
      "SELECT RAISE(ABORT, 'insert refused'); END");
  auto reset = run(login::initnewuser("+15550100"));
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().kind(), ApiError::Kind::InternalError);
  // rfind with position 0 is a starts-with test; the database's own message after the prefix is
  // left open.
  EXPECT_EQ(reset.error().text().rfind(
                "initnewuser  update_appdata_result error: DatabaseError(\n    ", 0),
            0u)
      << reset.error().text();
  EXPECT_EQ(session::user_mobileno(), "unknown");
}

}  // namespace
}  // namespace vx::testing
