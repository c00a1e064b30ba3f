// Registration and login end to end: the flows against the fake back end over
// the sealed channel, the account row in the main database, and every page
// event in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "flows/login/auth_done_state.hpp"
#include "flows/login/otp_check.hpp"
#include "flows/login/phone_auth_check.hpp"
#include "flows/login/phone_auth_request.hpp"
#include "flows/login/phone_check.hpp"
#include "flows/login/pin_login.hpp"
#include "flows/login/require_user_token.hpp"
#include "flows/login/stored_login.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "storage/lib/db_pool.hpp"
#include "commands/page_requests/logout.hpp"
#include "session/session_state.hpp"
#include "flow_env.hpp"
#include "records/json_forms/date_time.hpp"
#include "logger/log_capture.hpp"

namespace vx::testing {
namespace {

constexpr const char* kNumber = "+15550123";
constexpr const char* kPass = "9f86d081884c7d659a2feaa0c55ad015";

// The texts are inserted without JSON escaping, so this suits only values without quotes,
// backslashes or control characters. The keys stand in alphabetical order because payloads are
// compared as text.
PageEvent logindone_event(const std::string& phone, const std::string& pass) {
  return {"generalevent",
          R"({"data":{"pass":")" + pass + R"(","phone":")" + phone + R"("},"type":"logindone"})"};
}

// The quotes belong to the value: a time becomes a JSON string and an absent one the bare word
// null.
std::string time_or_null(const std::optional<UtcDateTime>& time) {
  return time ? "\"" + format_utc_rfc3339(*time) + "\"" : "null";
}

// The authdone announcement of the record now held.
PageEvent authdone_event() {
  // Takes the times from the live record, since a test cannot know them beforehand. Call it after
  // the flow under test and before anything else changes the record.
  const AuthDoneStruct now = login::auth_done_snapshot();
  return {"generalevent", std::string(R"({"data":{"authdone":{"ble":)") +
                              (now.ble ? "true" : "false") + R"(,"bletime":)" +
                              time_or_null(now.bletime) + R"(,"mkey":)" +
                              (now.mkey ? "true" : "false") + R"(,"mkeytime":)" +
                              time_or_null(now.mkeytime) + R"(}},"type":"authdone"})"};
}

// What require_user_token announces when no token is held. Its "type":"logout" is also the text
// the logout test searches for.
const PageEvent kTokenLogout{"generalevent",
                             R"({"data":{"message":"token not found"},"type":"logout"})"};

class LoginFlowTest : public FlowTest {
 protected:
  // A returning user of the back end: the pass is known there.
  void known_account(const std::string& mobileno, const std::string& pass) {
    // This touches the back end alone; the local AppData row has to come from a flow or from
    // db_crud.
    backend().add_account({{"mobileno", mobileno}, {"pass", pass}});
  }
  std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every file of the data folder: the databases and their journals.
  void expect_no_plain_text_on_disk(const std::string& secret) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(app_database_file().parent_path())) {
      if (!entry.is_regular_file()) continue;
      // EXPECT lets the walk go on after a hit, so one run names each file that holds the secret.
      EXPECT_EQ(file_bytes(entry.path()).find(secret), std::string::npos)
          << secret << " found in " << entry.path();
    }
  }
};

TEST_F(LoginFlowTest, PhoneApprovalRegistersTheNumberAndCompletesTheLogin) {
  known_account(kNumber, kPass);
  // With approve_after at 1 the first check is still undecided and the second is approved. Without
  // this setting the first check already brings the approval, as the next test relies on.
  backend().control("POST", "/config", {{"approve_after", 1}});

  auto opened = run(login::initphoneauth(test_support::test_login_env(), kNumber));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_TRUE(opened->request);
  EXPECT_FALSE(opened->newuser);
  ASSERT_FALSE(opened->requestid.empty());
  EXPECT_EQ(
      opened_requests(backend(), "athtnipoheun"),
      std::vector<std::string>{R"({"ip":"127.0.0.1","mobileno":"+15550123","os":"windows"})"});

  auto row = stored_row(kNumber);
  ASSERT_TRUE(row.has_value());
  // The salt answered to the page and the one in the row must be the same value; the completed
  // login below has to keep it too.
  EXPECT_EQ(row->salt, std::optional<std::string>(opened->salt));
  EXPECT_TRUE(row->isotpsent);
  // Opening the request marks the row as sent but not verified. The second flag changes only with
  // the approval.
  EXPECT_FALSE(row->isotpverified);
  EXPECT_FALSE(row->isnewuser);
  EXPECT_FALSE(row->isshowwelcome);

  // The page polls; the first answer has no decision yet.
  auto waiting =
      run(login::checkphoneauth(test_support::test_login_env(), kNumber, opened->requestid));
  ASSERT_TRUE(waiting.ok()) << waiting.error().text();
  EXPECT_FALSE(waiting->resultreceived);
  // An undecided answer is a success without effects: no event, and the session token stays at its
  // reset value.
  EXPECT_TRUE(events().take().empty());
  EXPECT_EQ(session::user_token(), "unknown");

  auto approved =
      run(login::checkphoneauth(test_support::test_login_env(), kNumber, opened->requestid));
  ASSERT_TRUE(approved.ok()) << approved.error().text();
  // ASSERT is needed, because the lines below dereference the token.
  ASSERT_TRUE(approved->resultreceived && approved->success && approved->token);
  EXPECT_EQ(approved->pass, std::optional<std::string>(kPass));
  EXPECT_EQ(opened_requests(backend(), "tchehaucoknep").back(),
            R"({"mobileno":"+15550123","requestid":")" + opened->requestid + R"("})");

  // The vector comparison fixes the order as well: logindone comes before authdone, and nothing
  // else is sent.
  EXPECT_EQ(events().take(),
            (std::vector<PageEvent>{logindone_event(kNumber, kPass), authdone_event()}));
  EXPECT_TRUE(login::auth_done_snapshot().mkey);
  EXPECT_EQ(session::user_token(), *approved->token);
  EXPECT_EQ(session::user_pass(), kPass);

  row = stored_row(kNumber);
  ASSERT_TRUE(row.has_value());
  // stored_row gives token and pass in plain form, so they can be compared directly with the back
  // end's answer.
  EXPECT_EQ(row->token, approved->token);
  EXPECT_EQ(row->pass, std::optional<std::string>(kPass));
  EXPECT_TRUE(row->isotpsent);
  EXPECT_TRUE(row->isotpverified);
  EXPECT_EQ(row->salt, std::optional<std::string>(opened->salt));

  auto token = run(login::require_user_token(test_support::test_login_env()));
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(*token, *approved->token);
}

TEST_F(LoginFlowTest, ApprovalForANumberWithoutARowFailsAndLogsNoOneIn) {
  known_account(kNumber, kPass);
  auto opened = run(login::initphoneauth(test_support::test_login_env(), kNumber));
  ASSERT_TRUE(opened.ok());
  // Removes the row between request and approval. The login rewrites an existing row and does not
  // create one, so the approval has nothing to complete.
  exec_sql("DELETE FROM AppData");

  auto approved =
      run(login::checkphoneauth(test_support::test_login_env(), kNumber, opened->requestid));
  ASSERT_FALSE(approved.ok());
  EXPECT_EQ(approved.error(), ApiError::internal("checkphoneauth performnetworkoperation "
                                                 "user_db_result appdata not found: ()"));
  // The back end has approved by now, yet the token must not reach the session before the row is
  // found.
  EXPECT_EQ(session::user_token(), "unknown");
  EXPECT_TRUE(events().take().empty());
}

TEST_F(LoginFlowTest, CheckOfAnUnknownRequestWrapsTheRoundTripError) {
  auto check =
      run(login::checkphoneauth(test_support::test_login_env(), kNumber, "no-such-request"));
  ASSERT_FALSE(check.ok());
  // checkphoneauth embeds the round trip's error in its printed multi-line form, with indentation
  // and trailing comma, and the whole text is compared. userauth passes the same kind of error on
  // without a prefix, as the wrong pin below shows.
  EXPECT_EQ(check.error(),
            ApiError::internal("checkphoneauth performnetworkoperation error: InternalError(\n"
                               "    \"server status error: unknown request\",\n)"));
}

TEST_F(LoginFlowTest, PinLoginThenAWrongPin) {
  // This step has to come first: it creates the account row that userauth later completes. The
  // number was not added to the back end, so it is answered as a new user.
  auto checked = run(login::phonenextclick(test_support::test_login_env(), kNumber));
  ASSERT_TRUE(checked.ok()) << checked.error().text();
  EXPECT_TRUE(checked->newuser);
  EXPECT_EQ(opened_requests(backend(), "usercheck"),
            std::vector<std::string>{R"({"mobileno":"+15550123"})"});

  auto login = run(login::userauth(test_support::test_login_env(), kNumber, kPass));
  ASSERT_TRUE(login.ok()) << login.error().text();
  EXPECT_EQ(opened_requests(backend(), "userauth"),
            std::vector<std::string>{R"({"mobileno":"+15550123","pass":")" + std::string(kPass) +
                                     R"("})"});
  EXPECT_EQ(events().take(),
            (std::vector<PageEvent>{logindone_event(kNumber, kPass), authdone_event()}));
  EXPECT_EQ(session::user_token(), login->token);
  EXPECT_EQ(session::user_pass(), kPass);

  auto row = stored_row(kNumber);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->token, std::optional<std::string>(login->token));
  EXPECT_EQ(row->pass, std::optional<std::string>(kPass));
  // The salt came with the answer to phonenextclick; the login rewrites the row around it.
  EXPECT_EQ(row->salt, std::optional<std::string>(checked->salt));
  EXPECT_TRUE(row->isnewuser) << "the welcome flags stay as stored";
  EXPECT_TRUE(row->isotpverified);

  // The back end refuses with an envelope whose status is "error".
  auto wrong = run(login::userauth(test_support::test_login_env(), kNumber, "0000000000"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), ApiError::internal("server status error: invalid pass"));
  // A refused login leaves the earlier one fully in place: no event, and the same token and pass
  // in the session, with the token in the row unchanged.
  EXPECT_TRUE(events().take().empty());
  EXPECT_EQ(session::user_token(), login->token);
  EXPECT_EQ(session::user_pass(), kPass);
  EXPECT_EQ(stored_row(kNumber)->token, std::optional<std::string>(login->token));
}

TEST_F(LoginFlowTest, PinLoginWithoutAnAccountRowStoresNoToken) {
  // The back end accepts this pass, but phonenextclick was skipped, so there is no local row to
  // rewrite.
  auto login = run(login::userauth(test_support::test_login_env(), kNumber, kPass));
  ASSERT_FALSE(login.ok());
  // The text starts with otpverify although userauth was called. It equals the error of otpverify
  // for a number without a row, so the text alone does not tell which flow failed.
  EXPECT_EQ(login.error(), ApiError::internal("otpverify performnetworkoperation user_db_result "
                                              "appdata not found: ()"));
  EXPECT_EQ(session::user_token(), "unknown");
  EXPECT_TRUE(events().take().empty());
}

TEST_F(LoginFlowTest, OtpCheckMarksTheRowAndAWrongCodeLeavesIt) {
  ASSERT_TRUE(run(login::phonenextclick(test_support::test_login_env(), kNumber)).ok());
  // A copy of the whole row, so that the comparison after the wrong code covers all its fields at
  // once.
  const auto before = *stored_row(kNumber);

  auto wrong = run(login::otpverify(kNumber, "000000"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), ApiError::internal("server status error: invalid otp"));
  EXPECT_EQ(*stored_row(kNumber), before);

  auto right = run(login::otpverify(kNumber, "123456"));
  ASSERT_TRUE(right.ok()) << right.error().text();
  EXPECT_EQ(opened_requests(backend(), "verifyotp").back(),
            R"({"mobileno":"+15550123","otp":"123456"})");
  const auto after = *stored_row(kNumber);
  EXPECT_TRUE(after.isotpsent);
  EXPECT_TRUE(after.isotpverified);
  EXPECT_EQ(after.salt, before.salt);
  // Both welcome flags are taken from the newuser value of the answer, unlike in a pin login,
  // which keeps them as stored.
  EXPECT_EQ(after.isnewuser, right->newuser);
  EXPECT_EQ(after.isshowwelcome, right->newuser);
  // The code check verifies the number but logs no one in, so there is neither an event nor a
  // token.
  EXPECT_TRUE(events().take().empty());
  EXPECT_EQ(session::user_token(), "unknown");

  // The code is the one accepted above, so the failure comes from the absent row. The flow must
  // not create that row either.
  auto other = run(login::otpverify("+15550999", "123456"));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), ApiError::internal("otpverify performnetworkoperation user_db_result "
                                              "appdata not found: ()"));
  EXPECT_FALSE(stored_row("+15550999").has_value());
}

TEST_F(LoginFlowTest, BackEndFailureAfterTheResetLeavesTheFreshRow) {
  // A leftover row in a second table shows whether the new-user reset clears more than AppData;
  // the count at the end must be 0.
  exec_sql("INSERT INTO Directory (dataid, mobileno, name, email) VALUES ('d', 'm', 'n', 'e')");
  // The braces form an array of one object, {"mode":"reset"}, which makes the usercheck request
  // fail.
  backend().script("usercheck", nlohmann::json::array({{{"mode", "reset"}}}));
  auto checked = run(login::phonenextclick(test_support::test_login_env(), kNumber));
  ASSERT_FALSE(checked.ok());
  // Only the start of the text is compared, as the rest depends on how the connection failed.
  EXPECT_EQ(checked.error().text().rfind("performnetworkoperation error: ", 0), 0u)
      << checked.error().text();
  auto row = stored_row(kNumber);
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(row->isnewuser);
  EXPECT_FALSE(row->isotpsent);
  // The reset runs before the request, so its row remains when the request fails. The salt is
  // still empty because the real one comes with the back end's answer.
  EXPECT_EQ(row->salt, std::optional<std::string>(""));
  EXPECT_EQ(count_rows("Directory"), 0);
}

TEST_F(LoginFlowTest, RequestTextsEscapeQuotesAndBackslashes) {
  // The number is the six characters +1"2\3. In the request the quote and the backslash each gain
  // one backslash.
  const std::string odd = "+1\"2\\3";
  ASSERT_TRUE(run(login::phonenextclick(test_support::test_login_env(), odd)).ok());
  EXPECT_EQ(opened_requests(backend(), "usercheck").back(), R"({"mobileno":"+1\"2\\3"})");
  // The lookup uses the unescaped number, so the escaping must stay confined to the JSON text.
  EXPECT_TRUE(stored_row(odd).has_value());
}

TEST_F(LoginFlowTest, StoredLoginIsResumedAfterARestartOfTheProgramState) {
  ASSERT_TRUE(run(login::phonenextclick(test_support::test_login_env(), kNumber)).ok());
  auto login = run(login::userauth(test_support::test_login_env(), kNumber, kPass));
  ASSERT_TRUE(login.ok());
  // Drops the events of the first login, so that those compared below come from the resumption
  // alone.
  events().take();

  // A new run: nothing in memory, the same database file.
  session::reset_login_values();
  login::reset_auth_done_for_tests();
  // Closes the old connections. The data folder stays the same, so the next query opens the same
  // database file again.
  db::reset_db_pool_for_tests();
  const auto requests_before = backend().requests().size();

  auto resumed = run(login::checkauthappdata(test_support::test_login_env()));
  ASSERT_TRUE(resumed.ok()) << resumed.error().text();
  ASSERT_TRUE(resumed->has_value());
  EXPECT_EQ((*resumed)->token, std::optional<std::string>(login->token));
  EXPECT_EQ(events().take(),
            (std::vector<PageEvent>{logindone_event(kNumber, kPass), authdone_event()}));
  EXPECT_EQ(session::user_token(), login->token);
  EXPECT_EQ(session::user_mobileno(), kNumber);
  EXPECT_EQ(session::user_pass(), kPass);
  EXPECT_TRUE(login::auth_done_snapshot().mkey);
  // The count was taken after the first login, so a single request during the resumption would
  // make the numbers differ.
  EXPECT_EQ(backend().requests().size(), requests_before) << "resumption asks the back end nothing";
}

// One stored row and what resuming it must do. A token that is absent or empty is not taken up;
// with a token, an absent or empty pass still prevents the announcement. So announced implies
// token_taken.
struct StoredCase {
  const char* name;
  std::optional<std::string> token;
  std::optional<std::string> pass;
  bool token_taken;  // USER_TOKEN holds the stored token afterwards
  bool announced;    // logindone and authdone were emitted
};

class StoredLoginCases : public LoginFlowTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredLoginCases, ResumesOnlyAStoredTokenAndAnnouncesOnlyWithAPass) {
  const StoredCase& c = GetParam();
  AppDataData record;
  record.mobileno = kNumber;
  record.salt = "salt";
  record.token = c.token;
  record.pass = c.pass;
  ASSERT_TRUE(db_crud::blocking::create_app_data(record).ok());

  auto resumed = run(login::checkauthappdata(test_support::test_login_env()));
  ASSERT_TRUE(resumed.ok());
  ASSERT_TRUE(resumed->has_value());
  EXPECT_EQ((*resumed)->token, stored_row(kNumber)->token) << "the row is answered as stored";
  // A row without a usable token is still answered, but token and number in the session keep their
  // reset value "unknown".
  EXPECT_EQ(session::user_token(), c.token_taken ? *c.token : "unknown");
  EXPECT_EQ(session::user_mobileno(), c.token_taken ? kNumber : "unknown");
  if (c.token_taken) {
    // A null pass is held as an empty string: TokenWithoutPass and TokenWithEmptyPass both end
    // with "" here.
    EXPECT_EQ(session::user_pass(), c.pass.value_or(""));
  }
  auto seen = events().take();
  if (c.announced) {
    EXPECT_EQ(seen, (std::vector<PageEvent>{logindone_event(kNumber, *c.pass), authdone_event()}));
  } else {
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(login::auth_done_snapshot().mkey);
  }
}

// The last argument turns the case name into the test name, so names must be unique and free of
// spaces and punctuation. TokenWithoutPass, for example, expects tok-1 in the session, an empty
// pass and no events.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoredLoginCases,
    ::testing::Values(
        StoredCase{"NoToken", std::nullopt, std::string("p"), false, false},
        // What the new-user reset leaves behind is no login.
        StoredCase{"EmptyToken", std::string(""), std::string(""), false, false},
        StoredCase{"TokenWithoutPass", std::string("tok-1"), std::nullopt, true, false},
        StoredCase{"TokenWithEmptyPass", std::string("tok-1"), std::string(""), true, false},
        StoredCase{"TokenAndPass", std::string("tok-1"), std::string("p"), true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginFlowTest, ResumptionWithoutARowOrWithoutATableAnswersNullOrItsError) {
  auto none = run(login::checkauthappdata(test_support::test_login_env()));
  // An empty table is a success with an empty optional, so callers have to check both levels.
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  // Without the table the query itself fails. That becomes a fixed error text, which carries no
  // database detail.
  exec_sql("DROP TABLE AppData");
  auto broken = run(login::checkauthappdata(test_support::test_login_env()));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), ApiError::internal("appdata not found error"));
  EXPECT_TRUE(events().take().empty());
}

TEST_F(LoginFlowTest, NothingSecretReachesTheDatabaseFileOrTheLogs) {
  // Must exist before the first flow runs, so that the records of all the flows below are
  // captured.
  logger::testing::LogCapture capture;
  ASSERT_TRUE(run(login::phonenextclick(test_support::test_login_env(), kNumber)).ok());
  ASSERT_TRUE(run(login::otpverify(kNumber, "123456")).ok());
  auto login = run(login::userauth(test_support::test_login_env(), kNumber, kPass));
  ASSERT_TRUE(login.ok());
  // Comes last on purpose: its log record is the one waited for below, after those of the earlier
  // flows.
  ASSERT_TRUE(run(login::checkauthappdata(test_support::test_login_env())).ok());
  settle();
  db::reset_db_pool_for_tests();  // closes the connections, so the file is complete

  expect_no_plain_text_on_disk(login->token);
  expect_no_plain_text_on_disk(kPass);
  // The log writer may write a moment later; wait for the last record.
  for (int i = 0; i < 100 && !capture.any_contains("checkauthappdata called"); ++i) {
    // At most 100 waits of 20 ms, so about two seconds before the assertion below decides.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Without this check an empty capture would pass all the searches that follow.
  ASSERT_TRUE(capture.any_contains("checkauthappdata called")) << "the capture sees the log";
  for (const std::string& secret : {login->token, std::string(kPass), std::string("123456")}) {
    EXPECT_FALSE(capture.any_contains(secret)) << secret << " was logged";
  }
}

TEST_F(LoginFlowTest, GuardFailsWhileNoTokenIsHeldAndPassesAnEmptyOne) {
  auto none = run(login::require_user_token(test_support::test_login_env()));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), ApiError::internal("token not found error"));
  // The guard does more than fail: it also tells the pages to log out, once per refused call.
  EXPECT_EQ(events().take(), std::vector<PageEvent>{kTokenLogout});

  // An empty token counts as held. The guard must return it and stay silent, in line with logins
  // that store an empty token.
  session::set_user_token("");
  auto empty = run(login::require_user_token(test_support::test_login_env()));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  EXPECT_TRUE(events().take().empty());
}

TEST_F(LoginFlowTest, LogoutEndsTheLoginAndTheGuardThenAnnouncesALogout) {
  ASSERT_TRUE(run(login::phonenextclick(test_support::test_login_env(), kNumber)).ok());
  ASSERT_TRUE(run(login::userauth(test_support::test_login_env(), kNumber, kPass)).ok());
  events().take();

  LogoutContext context;
  // The real reset is used here, so the logout announces the cleared record through the same
  // recorder.
  context.reset_auth_done = [] { login::reset_auth_done(test_support::test_login_env()); };
  // Recording what logout sends to the pages lets the checks below cover both sources of events.
  // Capturing this is fine, because run blocks until the logout has ended.
  context.send_to_frontend = [this](const std::string& name, const std::string& payload) {
    events().record(name, payload);
  };
  context.reset_utility_state = []() -> Result<std::string, std::string> {
    return std::string("{}");
  };
  context.settle_delay = std::chrono::milliseconds(0);
  // Asked for by the pages: nothing tells them of the logout again.
  run(logout(context, false));

  const auto seen = events().take();
  // The record is already cleared, so authdone_event() builds the form with both flags false and
  // both times null. Its position is left open, as other events may surround it.
  EXPECT_NE(std::find(seen.begin(), seen.end(), authdone_event()), seen.end());
  for (const auto& event : seen) {
    // A logout could be announced as a type inside a payload or as an event of that name, so both
    // are ruled out.
    EXPECT_EQ(event.payload.find(R"("type":"logout")"), std::string::npos) << event.payload;
    EXPECT_NE(event.name, "logout");
  }
  EXPECT_EQ(login::auth_done_snapshot(), AuthDoneStruct{});
  EXPECT_EQ(session::user_token(), "unknown");
  EXPECT_EQ(session::user_pass(), "unknown");
  EXPECT_EQ(session::user_mobileno(), "unknown");
  EXPECT_EQ(count_rows("AppData"), 0);
  // The account row is gone, but each settings table must hold exactly one row after the logout.
  EXPECT_EQ(count_rows("AppSettings"), 1);
  EXPECT_EQ(count_rows("AuthSettings"), 1);

  auto guarded = run(login::require_user_token(test_support::test_login_env()));
  ASSERT_FALSE(guarded.ok());
  EXPECT_EQ(guarded.error(), ApiError::internal("token not found error"));
  // The silence above concerns the logout itself. The next guarded call finds no token and does
  // announce one.
  EXPECT_EQ(events().take(), std::vector<PageEvent>{kTokenLogout});
}

}  // namespace
}  // namespace vx::testing
