// The settings commands, the database-request command, the notification and
// the log export, against a real database in a temporary home.
#include <chrono>
#include <thread>

#include "commands/general/database_request_command.hpp"
#include "commands/general/export_logs_command.hpp"
#include "commands/general/notification_command.hpp"
#include "commands/general/settings_commands.hpp"
#include "page_requests/request_fixture.hpp"
#include "session/session_state.hpp"
#include "support/block_on_task.hpp"

namespace vx::commands {
namespace {

using testing_front::RecordingSink;

// The row in its record's field order, as the page receives it.
constexpr const char* kDefaultRow =
    R"({"id":1,"systemstart":false,"autodeviceconnect":false,"maxauthtime":2,"main_window_hidden":false,"utility_window_hidden":false})";

// The helpers run a settings coroutine to its end on the fixture's runtime and turn its answer
// into plain text, so the tests can compare whole answers byte for byte.
class GeneralCommandsTest : public testing_front::FrontendRequestTest {
 protected:
  CommandAnswer get() { return test_support::block_on_task(*runtime_, getsettings()); }
  CommandAnswer update(AppSettings s) {
    return test_support::block_on_task(*runtime_, updatesettings({s}));
  }
  // An error is given as its JSON, so a failed call shows up as a text mismatch. For a success the
  // record's own text is preferred because it keeps the field order; a plain nlohmann::json sorts
  // its keys, which would put "autodeviceconnect" before "id" and never equal kDefaultRow.
  static std::string text(const CommandAnswer& r) {
    if (!r.ok()) return r.error().dump();
    return r.value().record_text().value_or(r.value().to_value().dump());
  }
  // Gives an empty string for a success or another kind of error, so a comparison with an expected
  // message fails instead of throwing.
  static std::string internal_text(const CommandAnswer& r) {
    if (r.ok() || !r.error().contains("InternalError")) return {};
    return r.error()["InternalError"].get<std::string>();
  }
};

TEST_F(GeneralCommandsTest, GetSettingsCreatesTheDefaultRowOnce) {
  EXPECT_EQ(text(get()), kDefaultRow);
  EXPECT_EQ(text(get()), kDefaultRow);
  EXPECT_EQ(count_rows("AppSettings"), 1);

  // After the table was emptied the new row takes an id not used before.
  exec("DELETE FROM AppSettings");
  // In an emptied table a plain SQLite rowid would start again at 1, so the 2 shows that used ids
  // are remembered.
  auto again = get();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().to_value()["id"], 2);
}

TEST_F(GeneralCommandsTest, OverlappingFirstCallsMakeOneRow) {
  RecordingSink answers;
  // The lambda captures nothing and takes the sink by value: parameters are kept in the
  // coroutine's frame, while captures would stay in the lambda object and could be gone when the
  // coroutine resumes.
  auto ask = [](EventSink sink) -> Task<void> {
    auto answer = co_await getsettings();
    sink("answer", text(answer));
  };
  // None of the eight is waited for here, so several can find the table empty at the same time.
  for (int i = 0; i < 8; ++i) runtime_->spawn(ask(answers.sink()), "getsettings");
  // Waits at most 300 times 10 ms, about 3 seconds; the size check below reports missing answers.
  for (int i = 0; i < 300 && answers.events().size() < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(answers.events().size(), 8u);
  for (const auto& e : answers.events()) EXPECT_EQ(e.payload, kDefaultRow);
  EXPECT_EQ(count_rows("AppSettings"), 1);
}

TEST_F(GeneralCommandsTest, UpdateSettings) {
  // Creates row 1 first, since an update does not insert a missing row.
  ASSERT_TRUE(get().ok());
  struct Case {
    AppSettings record;
    bool accepted;
    const char* stored_after;
  };
  // The cases share one row and run in order, so each stored_after builds on the last accepted
  // case. The values are id, systemstart, autodeviceconnect, maxauthtime and the two hidden flags.
  // For maxauthtime 10 and 2 are accepted while 11 and 1 are refused, which pins both ends of the
  // range.
  const Case cases[] = {
      {{1, true, false, 10, false, true},
       true,
       R"({"id":1,"systemstart":true,"autodeviceconnect":false,"maxauthtime":10,"main_window_hidden":false,"utility_window_hidden":true})"},
      // Refused by the table: the row keeps its values.
      {{1, false, false, 11, false, false},
       false,
       R"({"id":1,"systemstart":true,"autodeviceconnect":false,"maxauthtime":10,"main_window_hidden":false,"utility_window_hidden":true})"},
      {{1, false, false, 1, false, false},
       false,
       R"({"id":1,"systemstart":true,"autodeviceconnect":false,"maxauthtime":10,"main_window_hidden":false,"utility_window_hidden":true})"},
      // No row with that id: nothing changes, and the page is told.
      {{42, false, true, 2, true, false},
       false,
       R"({"id":1,"systemstart":true,"autodeviceconnect":false,"maxauthtime":10,"main_window_hidden":false,"utility_window_hidden":true})"},
      {{1, false, true, 2, true, false},
       true,
       R"({"id":1,"systemstart":false,"autodeviceconnect":true,"maxauthtime":2,"main_window_hidden":true,"utility_window_hidden":false})"},
  };
  for (const auto& c : cases) {
    auto answer = update(c.record);
    if (c.accepted) {
      ASSERT_TRUE(answer.ok()) << text(answer);
      EXPECT_TRUE(answer.value().to_value().is_null());
    } else {
      // rfind with position 0 is a starts-with test. Only the prefix is compared because a table
      // refusal and a missing row go on differently after it.
      EXPECT_EQ(internal_text(answer).rfind("init_setup error update_app_settings_result,", 0), 0u)
          << text(answer);
    }
    // Reads the row back after refused updates too, to show that none of their fields were stored;
    // maxauthtime labels the failing case.
    EXPECT_EQ(text(get()), c.stored_after) << c.record.maxauthtime;
  }
  EXPECT_EQ(internal_text(update({42, false, true, 2, true, false})),
            "init_setup error update_app_settings_result,InternalError(\n    \"No settings row has "
            "the id "
            "42\",\n)");
}

TEST_F(GeneralCommandsTest, SettingsStatementFailures) {
  exec("DROP TABLE AppSettings");
  // With the table gone, reading must report the failure and not create the table again. The line
  // break and the four spaces are part of the expected text.
  EXPECT_EQ(internal_text(get()),
            "init_setup error app_settings_result,DatabaseError(\n    \"no such table: "
            "AppSettings\",\n)");
  EXPECT_EQ(internal_text(update({1, false, false, 2, false, false}))
                .rfind("init_setup error update_app_settings_result,DatabaseError(", 0),
            0u);
}

TEST_F(GeneralCommandsTest, DatabaseRequestAnswersNullAtOnce) {
  // The return value is null for good and bad requests alike; a result can only arrive later
  // through this sink.
  RecordingSink sink;
  EXPECT_TRUE(
      handledatabaseoperations(R"({"purpose":"add","model":"Pass"})", sink.sink()).is_null());
  EXPECT_TRUE(handledatabaseoperations("{}", sink.sink()).is_null());
  EXPECT_TRUE(handledatabaseoperations("not json", sink.sink()).is_null());
  EXPECT_TRUE(handledatabaseoperations(R"({"purpose":"readall","model":"Directory","data":null})",
                                       sink.sink())
                  .is_null());
  for (int i = 0; i < 200 && sink.events().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loop above stops at the first event. This extra pause gives a wrong second answer time to
  // arrive, or the count of one could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto events = sink.events();
  // Only the request that reads is answered.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "db-event");
  // An empty table reads as an empty list, not null, and the keys come in alphabetical order.
  EXPECT_EQ(events[0].payload,
            R"({"data":[],"model":"Directory","purpose":"readall","result":"ok"})");
}

TEST(NotificationCommand, PassesTheTextOnAndAnswersNull) {
  std::vector<std::string> shown;
  const DesktopNotifier notify = [&](std::string body) { shown.push_back(std::move(body)); };
  EXPECT_TRUE(senddesktopnotificationfrontrequest("Saved", notify).is_null());
  EXPECT_TRUE(senddesktopnotificationfrontrequest("", notify).is_null());
  // An empty notifier must be tolerated: the call still answers null, and "dropped" is missing
  // from the list below, while the empty text is passed on.
  EXPECT_TRUE(senddesktopnotificationfrontrequest("dropped", nullptr).is_null());
  EXPECT_EQ(shown, (std::vector<std::string>{"Saved", ""}));
}

TEST_F(GeneralCommandsTest, ExportLogsAlwaysAnswersAResultObject) {
  // The space, slashes, dots and letter would be unsuitable in a file name, and "/../" could lead
  // out of the folder.
  session::set_user_mobileno("+49 123/../x");
  const auto exported = test_support::block_on_task(*runtime_, exportlogs());
  ASSERT_TRUE(exported.ok());
  const nlohmann::json answer = exported.value().to_value();
  // Put back before the checks on the answer, because a failing ASSERT leaves the test at once and
  // the number would stay set for later tests.
  session::set_user_mobileno(session::kUnknown);
  ASSERT_TRUE(answer.is_object());
  ASSERT_TRUE(answer.contains("result"));
  if (answer["result"] == "ok") {
    // The number in the file name keeps only digits and "+".
    EXPECT_NE(answer["path"].get<std::string>().find("Vormilex_Desktop_+49_123______2"),
              std::string::npos)
        << answer.dump();
  } else {
    EXPECT_EQ(answer["result"], "error");
    EXPECT_TRUE(answer["message"].is_string());
  }
}

}  // namespace
}  // namespace vx::commands
