// Logout: every table emptied but the settings rows put back, the login
// values ended, the shared state reset, and the pages told as asked.
#include "commands/page_requests/logout.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "storage/lib/db_pool.hpp"
#include "session/session_state.hpp"
#include "page_requests/request_fixture.hpp"

namespace vx::testing_front {
namespace {

// Compared as whole text, so key order and spacing count. It travels under the event name
// "generalevent"; the separate event named "logout" follows it.
const char* kLogoutPayload = R"({"data":{"message":"logout initiated"},"type":"logout"})";
// The announcement that both ways of authenticating have ended: flags false, times null. It is
// expected only when no reset_auth_done hook is set.
const char* kAuthdonePayload =
    R"({"data":{"authdone":{"ble":false,"bletime":null,"mkey":false,"mkeytime":null}},"type":"authdone"})";

class LogoutTest : public FrontendRequestTest {
 protected:
  // Each value differs from what logout leaves behind (maxAuthTime 7 against 2, the session
  // strings against "unknown"), so a skipped reset cannot pass unnoticed.
  void SetUp() override {
    FrontendRequestTest::SetUp();
    state_.phone = "+4912345";
    state_.maxAuthTime = 7;
    state_.chromeSessionPasses = nlohmann::json::array({1});
    session::set_user_token("token-1");
    session::set_user_pass("pass-1");
    session::set_user_mobileno("+4912345");
  }

  // Leaves the three optional hooks unset; a test that needs them adds them to its copy. The
  // lambdas capture this, so the fixture must outlive any logout started with the context.
  LogoutContext context() {
    LogoutContext c;
    c.send_to_frontend = sink_.sink();
    // Goes into the same sink as the page events, so one list shows the order of both. The marker
    // text tells this call from the "generalevent" whose JSON type is also "logout".
    c.emit_logout_event = [this] { sink_.sink()("logout", "<null payload>"); };
    c.reset_utility_state = [this]() -> Result<std::string, std::string> {
      // Counted before the poison check, so a failed attempt counts too. That lets the
      // poisoned-lock test see one call although the state stayed as it was.
      ++resets_;
      if (poisoned_) return err(std::string(kPoisonedLockText));
      std::lock_guard lock(state_mutex_);
      return reset_utility_state_to_initial(state_);
    };
    c.settle_delay = std::chrono::milliseconds(20);
    return c;
  }

  // Needs the AuthSettings row with id 1 to exist already, since that statement is an UPDATE and
  // would change nothing without it.
  void fill_every_table() {
    for (const char* sql : {
             "INSERT INTO PlatformId (platform_id) VALUES ('p')",
             "INSERT INTO EncryptionKeys (key) VALUES ('k')",
             "INSERT INTO AppData (mobileno, salt, isotpsent, isotpverified, isnewuser, "
             "isshowwelcome, token, pass) VALUES ('m', '', 0, 0, 0, 0, '', '')",
             "INSERT INTO Pass (uid, name, url, onlyble, data, passtype, passperiod) VALUES ('u', "
             "'n', 'u', 0, 'd', 't', 'p')",
             "INSERT INTO SharedPass (uid, name, url, onlyble, data, passtype, passperiod) VALUES "
             "('u', 'n', 'u', 0, 'd', 't', 'p')",
             "INSERT INTO Directory (dataid, mobileno, name, email) VALUES ('d', 'm', 'n', 'e')",
             "INSERT INTO Ble (mobileno, isble, bleid) VALUES ('m', 1, 'b')",
             "UPDATE AuthSettings SET mkey_auth_timestamp = 'then' WHERE id = 1",
             "INSERT INTO AppSettings (systemstart, autodeviceconnect, maxauthtime, "
             "main_window_hidden, utility_window_hidden) VALUES (1, 1, 5, 1, 1)",
         }) {
      exec(sql);
    }
  }

  RecordingSink sink_;
  std::mutex state_mutex_;
  UtilityState state_;
  // Atomic because the hook raises it during a logout while the test thread may be reading it, as
  // the test of requests during the wait does.
  std::atomic<int> resets_{0};
  bool poisoned_ = false;
};

TEST_F(LogoutTest, AskedByThePagesClearsAndResetsWithoutAnnouncing) {
  fill_every_table();
  runtime_->block_on(logout(context(), false));

  for (const char* table : {"PlatformId", "EncryptionKeys", "AppData", "EncryptedPass", "Pass",
                            "PassUsage", "EncryptedSharedPass", "SharedPass", "Directory", "Ble"}) {
    EXPECT_EQ(count_rows(table), 0) << table;
  }
  // The settings rows always exist: the defaults are back.
  EXPECT_EQ(count_rows("AppSettings"), 1);
  EXPECT_EQ(count_rows("AuthSettings"), 1);
  // A row count of one cannot tell a kept row from a restored one. The null timestamps do, because
  // fill_every_table had written 'then' into mkey_auth_timestamp.
  EXPECT_EQ(
      reply_to(R"({"purpose":"readfirst","model":"Auth","data":null})"),
      R"({"data":{"ble_auth_timestamp":null,"mkey_auth_timestamp":null},"model":"Auth","purpose":"readfirst","result":"ok"})");

  EXPECT_EQ(session::user_token(), "unknown");
  EXPECT_EQ(session::user_pass(), "unknown");
  EXPECT_EQ(session::user_mobileno(), "unknown");

  EXPECT_EQ(state_, UtilityState{});
  const auto events = sink_.events();
  // ASSERT rather than EXPECT, because the lines below index into the list and must not run when
  // it is shorter.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "generalevent");
  EXPECT_EQ(events[0].payload, kAuthdonePayload);
  EXPECT_EQ(events[1].name, "utility_state_updated");
  const auto state = nlohmann::json::parse(events[1].payload);
  EXPECT_EQ(state["maxAuthTime"], 2);
  EXPECT_EQ(state["chromeSessionPasses"], nlohmann::json::array());
  EXPECT_EQ(state["phone"], "");
  // Written in declaration order, not sorted.
  EXPECT_EQ(events[1].payload.rfind(R"({"initDone":false,"platformid":"","phone":"")", 0), 0u);
}

TEST_F(LogoutTest, NoTokenAnnouncesInOrder) {
  runtime_->block_on(logout(context(), true));
  const std::vector<std::string> expected = {"generalevent", "utility_state_updated",
                                             "generalevent", "logout"};
  EXPECT_EQ(sink_.names(), expected);
  const auto events = sink_.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].payload, kLogoutPayload);
  EXPECT_EQ(events[3].payload, "<null payload>");
}

// With reset_auth_done set, the "generalevent" seen in the first test is gone and one event is
// left. Capturing the local counters by reference works because block_on returns only after logout
// has finished.
TEST_F(LogoutTest, RegisteredHooksEndTheirOwnState) {
  std::atomic<int> auth = 0;
  std::atomic<int> typing = 0;
  std::atomic<int> key = 0;
  LogoutContext with_hooks = context();
  with_hooks.reset_auth_done = [&] { ++auth; };
  with_hooks.disarm_typing_text = [&] { ++typing; };
  with_hooks.forget_fingerprint_key = [&] { ++key; };
  runtime_->block_on(logout(with_hooks, false));
  EXPECT_EQ(auth, 1);
  EXPECT_EQ(typing, 1);
  EXPECT_EQ(key, 1);
  // The login subsystem announces its own reset; logout does not repeat it.
  EXPECT_EQ(sink_.names(), std::vector<std::string>{"utility_state_updated"});
}

TEST_F(LogoutTest, UnavailableDatabaseStillResetsAndAnnounces) {
  fill_every_table();
  db::poison_db_pool_for_tests();
  runtime_->block_on(logout(context(), true));
  // The row put in beforehand is still there, so the clearing failed, yet the session values, the
  // shared state and all four events come out as in a normal logout.
  EXPECT_EQ(count_rows("Pass"), 1);
  EXPECT_EQ(session::user_token(), "unknown");
  EXPECT_EQ(state_, UtilityState{});
  EXPECT_EQ(sink_.names().size(), 4u);
}

// An error from the reset hook drops "utility_state_updated" and nothing else: four events become
// three, and logout still runs to its end.
TEST_F(LogoutTest, PoisonedStateLockSkipsOnlyTheStateEvent) {
  poisoned_ = true;
  runtime_->block_on(logout(context(), true));
  EXPECT_EQ(resets_, 1);
  const std::vector<std::string> expected = {"generalevent", "generalevent", "logout"};
  EXPECT_EQ(sink_.names(), expected);
  EXPECT_NE(state_, UtilityState{});
}

TEST_F(LogoutTest, RequestsDuringTheWaitSeeEmptyTablesAndTheOldState) {
  fill_every_table();
  LogoutContext c = context();
  // Long enough for the requests below to be answered before the reset. If it were too short, the
  // check that resets_ is still 0 would fail.
  c.settle_delay = std::chrono::milliseconds(400);
  std::atomic<bool> done = false;
  // Takes its values as parameters, which are kept in the coroutine's own frame, whereas captures
  // would live in the lambda object and could be gone when the coroutine resumes.
  auto run_logout = [](LogoutContext ctx, std::atomic<bool>* finished) -> Task<void> {
    co_await logout(std::move(ctx), false);
    *finished = true;
  };
  runtime_->spawn(run_logout(std::move(c), &done), "logout");
  // Wait for the clearing step (the first event follows it).
  for (int i = 0; i < 200 && sink_.events().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(sink_.events().empty());
  EXPECT_EQ(reply_to(R"({"purpose":"readfirst","model":"AppData","data":null})"),
            R"({"data":null,"model":"AppData","purpose":"readfirst","result":"ok"})");
  EXPECT_EQ(reply_to(R"({"purpose":"add","model":"Directory","data":["d","m","n","e"]})"),
            R"({"model":"Directory","purpose":"add","result":"ok"})");
  EXPECT_EQ(resets_, 0);
  // Waits at most 200 times 10 ms, about two seconds, so a logout that hangs fails the assertion
  // below instead of blocking the run.
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(done);
  EXPECT_EQ(resets_, 1);
  // The request after the clear keeps its row.
  EXPECT_EQ(count_rows("Directory"), 1);
}

}  // namespace
}  // namespace vx::testing_front
