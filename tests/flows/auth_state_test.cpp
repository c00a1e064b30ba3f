// AUTH_DONE and its commands, the row rewrite of a login, and the logout
// command.
#include <gtest/gtest.h>

#include <thread>

#include "base/errors/json_text.hpp"
#include "flow_env.hpp"
#include "flows/login/auth_done_state.hpp"
#include "flows/login/complete_login.hpp"
#include "flows/login/login_env.hpp"
#include "records/json_forms/date_time.hpp"
#include "session/session_state.hpp"
#include "storage/db_crud/db_crud.hpp"

namespace vx::testing {
namespace {

class AuthStateTest : public FlowTest {};

TEST_F(AuthStateTest, FirstValueAndItsTwoWrittenForms) {
  auto first = run(login::getauthdone());
  EXPECT_EQ(first, AuthDoneStruct{});
  // This form puts mkey first, while the announced payload in the next test sorts its keys and
  // starts with ble, so the two texts cannot stand in for each other.
  EXPECT_EQ(serialize_auth_done_struct(first),
            R"({"mkey":false,"mkeytime":null,"ble":false,"bletime":null})");
  EXPECT_TRUE(events().take().empty());
}

TEST_F(AuthStateTest, UpdateReplacesEverythingAndAnnouncesTheRecord) {
  AuthDoneStruct given;
  given.mkey = true;
  given.mkeytime = UtcDateTime{1775000000, 0};
  // The given record has no fingerprint part, so equality with the stored one shows a full
  // replacement, not a merge.
  auto stored = run(login::updateauthdone(test_support::test_login_env(), given));
  EXPECT_EQ(stored, given);
  EXPECT_EQ(run(login::getauthdone()), given);
  EXPECT_EQ(events().take(),
            (std::vector<PageEvent>{
                {"generalevent", R"({"data":{"authdone":{"ble":false,"bletime":null,"mkey":true,)"
                                 R"("mkeytime":")" +
                                     format_utc_rfc3339(*given.mkeytime) +
                                     R"("}},"type":"authdone"})"}}));

  // Going back to the default record is announced like any other update. take() empties the
  // recorder, so the size 1 below counts this update alone.
  run(login::updateauthdone(test_support::test_login_env(), AuthDoneStruct{}));
  EXPECT_EQ(run(login::getauthdone()), AuthDoneStruct{});
  EXPECT_EQ(events().take().size(), 1u);
}

TEST_F(AuthStateTest, EachCheckKeepsTheOtherChecksFields) {
  const AuthDoneStruct after_pin = login::mark_master_key_done(test_support::test_login_env());
  ASSERT_TRUE(after_pin.mkey && after_pin.mkeytime);
  const AuthDoneStruct after_finger = login::mark_fingerprint_done(test_support::test_login_env());
  EXPECT_TRUE(after_finger.ble && after_finger.bletime);
  // The second check must neither clear nor renew the time of the first one, hence the comparison
  // with the exact earlier value.
  EXPECT_EQ(after_finger.mkeytime, after_pin.mkeytime);
  EXPECT_TRUE(after_finger.mkey);
  EXPECT_EQ(events().take().size(), 2u);
}

TEST_F(AuthStateTest, ConcurrentChecksBothSurviveAndEveryChangeIsAnnounced) {
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([i] {
      for (int k = 0; k < 25; ++k) {
        // Threads with an even i mark the master key and the odd ones the fingerprint, so four
        // writers of each kind compete for the one record. A read and write back without a common
        // lock could drop the other kind's fields.
        if (i % 2 == 0) {
          login::mark_master_key_done(test_support::test_login_env());
        } else {
          login::mark_fingerprint_done(test_support::test_login_env());
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const AuthDoneStruct last = login::auth_done_snapshot();
  EXPECT_TRUE(last.mkey && last.ble && last.mkeytime && last.bletime);
  const auto seen = events().take();
  // 8 threads times 25 marks make 200 events, so a mark that finds its flag already set is
  // announced as well.
  ASSERT_EQ(seen.size(), 200u);
  // Announced under the lock: the last event carries the record now held.
  EXPECT_EQ(seen.back().payload,
            "{\"data\":{\"authdone\":" + compact_json(auth_done_struct_to_value(last)) +
                "},\"type\":\"authdone\"}");
}

TEST_F(AuthStateTest, ResetAuthProcessAnswersAtOnceAndLeavesTheRecord) {
  auto ran = std::make_shared<std::atomic<int>>(0);
  auto& hooks = test_support::test_login_env();
  // The captures of a coroutine lambda live in the lambda object and not in the coroutine frame.
  // The hook therefore has to stay in the environment until its task has ended; TearDown settles
  // before it clears the environment.
  hooks.reset_command_purpose = [ran]() -> Task<void> {
    ran->fetch_add(1);
    co_return;
  };
  login::mark_master_key_done(test_support::test_login_env());
  const AuthDoneStruct before = login::auth_done_snapshot();

  auto answer = run(login::resetauthprocess(test_support::test_login_env()));
  EXPECT_EQ(answer.dump(), R"({"message":"Auth state reset","result":"ok"})");
  // The command answers without waiting for the hook's task, so the counter is read after a pause.
  settle();
  EXPECT_EQ(ran->load(), 1);
  EXPECT_EQ(login::auth_done_snapshot(), before);
}

TEST_F(AuthStateTest, FailedRowRewriteAppliesNoPartOfTheLogin) {
  AppDataData record;
  record.mobileno = "+15550123";
  ASSERT_TRUE(db_crud::blocking::create_app_data(record).ok());
  auto row = stored_row("+15550123");
  ASSERT_TRUE(row.has_value());
  // The trigger refuses updates and still allows inserts and reads, so the login gets as far as
  // its row rewrite and fails exactly there. It lives in this test's own database and needs no
  // removal.
  exec_sql(
      "CREATE TRIGGER no_update BEFORE UPDATE ON AppData BEGIN "
      "SELECT RAISE(ABORT, 'update refused'); END");

  login::LoginCompletion login;
  login.mode = login::LoginMode::Rewrite;
  login.stored_row = *row;
  login.token = "tok-new";
  login.pass = "pass-new";
  login.log_prefix = "checkphoneauth";
  auto completed = run(login::complete_login(test_support::test_login_env(), login));
  ASSERT_FALSE(completed.ok());
  // rfind with start position 0 gives 0 if the text begins with the prefix. The database's own
  // wording after it is left open.
  EXPECT_EQ(
      completed.error().text().rfind(
          "checkphoneauth performnetworkoperation update_appdata_result error: DatabaseError(\n",
          0),
      0u)
      << completed.error().text();
  // The session still holds its reset value "unknown": the rewrite has to succeed before token,
  // pass, events or the master key mark change.
  EXPECT_EQ(session::user_token(), "unknown");
  EXPECT_EQ(session::user_pass(), "unknown");
  EXPECT_TRUE(events().take().empty());
  EXPECT_FALSE(login::auth_done_snapshot().mkey);
}

TEST_F(AuthStateTest, RewriteStoresAnEmptySaltForANullOneAndKeepsTheWelcomeFlags) {
  AppDataData record;
  record.mobileno = "+15550123";
  record.isnewuser = true;
  record.isshowwelcome = false;
  ASSERT_TRUE(db_crud::blocking::create_app_data(record).ok());
  auto detections = std::make_shared<std::atomic<int>>(0);
  auto& hooks = test_support::test_login_env();
  hooks.run_browser_extension_detection = [detections]() -> Task<void> {
    detections->fetch_add(1);
    co_return;
  };

  login::LoginCompletion login;
  login.stored_row = *stored_row("+15550123");
  // The salt is cleared in the copy handed to the login, not in the database, so the "" found
  // later was written by the rewrite.
  login.stored_row.salt = std::nullopt;
  login.token = "";
  login.pass = "";
  login.log_prefix = "otpverify";
  ASSERT_TRUE(run(login::complete_login(test_support::test_login_env(), login)).ok());
  auto row = stored_row("+15550123");
  EXPECT_EQ(row->salt, std::optional<std::string>(""));
  EXPECT_TRUE(row->isnewuser);
  EXPECT_FALSE(row->isshowwelcome);
  EXPECT_TRUE(row->isotpsent && row->isotpverified);
  EXPECT_EQ(session::user_token(), "") << "an empty token is a token";
  // An empty pass does not hold back the events here, unlike in checkauthappdata, which announces
  // only a stored login with a non-empty pass.
  EXPECT_EQ(events().take().size(), 2u);
  settle();
  EXPECT_EQ(detections->load(), 1) << "the extension detection starts after the login";
}

}  // namespace
}  // namespace vx::testing
