// Whole-table replacements that fail, a pool that cannot lend, and requests
// that run at the same time on their own connections.
#include <atomic>
#include <chrono>
#include <thread>

#include "storage/lib/db_pool.hpp"
#include "page_requests/request_fixture.hpp"

namespace vx::testing_front {
namespace {

using ReplaceTest = FrontendRequestTest;

// Each case adds one record, makes the next insert fail and then adds another. A replacement
// clears the table and then inserts, so a refused insert must bring the cleared row back along
// with the error reply.
TEST_F(ReplaceTest, FailedInsertKeepsTheOldRow) {
  struct Case {
    const char* table;
    const char* first;
    const char* second;
    const char* reply;
    const char* survivor_sql;
  };
  const Case cases[] = {
      {"PlatformId", R"({"purpose":"add","model":"PlatformId","data":{"platformid":"old"}})",
       R"({"purpose":"add","model":"PlatformId","data":{"platformid":"new"}})",
       R"({"error":"Database error: refused","model":"PlatformId","purpose":"add","result":"error"})",
       "SELECT platform_id FROM PlatformId"},
      {"AppData",
       R"({"purpose":"add","model":"AppData","data":{"mobileno":"old","isotpsent":true,"isotpverified":true,"isnewuser":true,"isshowwelcome":true}})",
       R"({"purpose":"add","model":"AppData","data":{"mobileno":"new","isotpsent":true,"isotpverified":true,"isnewuser":true,"isshowwelcome":true}})",
       R"({"error":"Database error: refused","model":"AppData","purpose":"add","result":"error"})",
       "SELECT mobileno FROM AppData"},
      {"EncryptionKeys", R"({"purpose":"add","model":"EncryptionKeys","data":{"key":"old"}})",
       R"({"purpose":"add","model":"EncryptionKeys","data":{"key":"new"}})",
       R"({"error":"Database error: refused","model":"EncryptionKeys","purpose":"add","result":"error"})",
       "SELECT count(*) FROM EncryptionKeys"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(reply_to(c.first).find(R"("result":"ok")"), std::string::npos) << c.table;
    // RAISE(ABORT) in a BEFORE INSERT trigger lets the clearing pass and stops only the insert
    // that follows; its text, refused, returns in the reply after the Database error prefix.
    exec(std::string("CREATE TRIGGER refuse_") + c.table + " BEFORE INSERT ON " + c.table +
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(reply_to(c.second), c.reply) << c.table;
    EXPECT_EQ(count_rows(c.table), 1) << c.table;
  }
  // One row could be either the old or the new one. Reading the value settles it for PlatformId.
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw(), "SELECT platform_id FROM PlatformId", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "old");
  sqlite3_finalize(stmt);
}

// With the pool poisoned each borrow fails with the same inner error, so those replies differ in
// the prefix their arm puts before it.
TEST_F(ReplaceTest, NoConnectionIsAnsweredWithTheArmPrefix) {
  db::poison_db_pool_for_tests();
  const std::pair<const char*, const char*> cases[] = {
      {R"({"purpose":"add","model":"PlatformId","data":{"platformid":"p"}})",
       R"({"error":"Failed to clear the table: Internal error: Mutex is poisoned","model":"PlatformId","purpose":"add","result":"error"})"},
      {R"({"purpose":"readfirst","model":"Ble","data":null})",
       R"({"error":"Failed to read ble: Internal error: Mutex is poisoned","model":"Ble","purpose":"readfirst","result":"error"})"},
      {R"({"purpose":"update","model":"Auth","data":{}})",
       R"({"error":"Failed to add ble: Internal error: Mutex is poisoned","model":"Auth","purpose":"update","result":"error"})"},
      // A record that does not read is answered before any borrow.
      {R"({"purpose":"add","model":"Ble","data":[]})",
       R"({"error":"Data parsing failed: invalid length 0, expected struct BleData with 2 elements","model":"Ble","purpose":"add","result":"error"})"},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(reply_to(request), reply);
}

TEST_F(ReplaceTest, BulkAddStopsAtTheFailingItem) {
  // Only the third item trips the trigger, so two inserts have already succeeded when the request
  // fails.
  exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON Pass WHEN NEW.uid = 'bad' BEGIN SELECT "
      "RAISE(ABORT, 'bad item'); END");
  // The piece stops inside the open uid string; each use below appends an id, the closing quote
  // and the brace, giving the uids a, b, bad and c.
  const std::string item =
      R"({"name":"n","url":"u","onlyble":false,"data":"d","passtype":"t","passperiod":"p","uid":")";
  const std::string request = R"({"purpose":"bulkadd","model":"Pass","data":[)" + item + R"(a"},)" +
                              item + R"(b"},)" + item + R"(bad"},)" + item + R"(c"}]})";
  EXPECT_EQ(
      reply_to(request),
      R"({"error":"Failed to add passes: Database error: bad item","model":"Pass","purpose":"bulkadd","result":"error"})");
  // The statement layer stores the list in one transaction: nothing of it stays.
  EXPECT_EQ(count_rows("Pass"), 0);
}

using ConcurrentRequestsTest = FrontendRequestTest;

// Starts every request as its own task, as the command does, and waits for
// one reply each.
std::vector<SentEvent> run_together(Runtime& rt, const std::vector<std::string>& texts) {
  RecordingSink recorder;
  for (const auto& text : texts) {
    auto request = read_json_request(text);
    EXPECT_TRUE(request.ok());
    rt.spawn(process_frontend_request(std::move(*request), recorder.sink()), "request");
  }
  // Polls for at most 500 rounds of 10 ms, about five seconds. On a timeout the events so far are
  // returned, so callers assert the count first.
  for (int i = 0; i < 500 && recorder.events().size() < texts.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Replies can arrive in any order, so callers must tell them apart by payload, not by position.
  return recorder.events();
}

// Either add may win the race; the unique mobileno lets one row in and turns the other request
// into an error. Counting outcomes keeps the test independent of the order.
TEST_F(ConcurrentRequestsTest, TwoAddsOfOneDeviceOneWins) {
  const std::string add = R"({"purpose":"add","model":"Ble","data":{"mobileno":"m","bleid":"b"}})";
  const auto events = run_together(*runtime_, {add, add});
  ASSERT_EQ(events.size(), 2u);
  int ok = 0;
  int failed = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e.name, "db-event");
    // The winner's reply adds id and isble to the fields sent and is known in full; the loser's is
    // matched by its beginning only.
    if (e.payload ==
        R"({"data":{"bleid":"b","id":1,"isble":true,"mobileno":"m"},"model":"Ble","purpose":"add","result":"ok"})") {
      ++ok;
    } else if (
        e.payload.rfind(
            R"({"error":"Failed to add ble: Database error: UNIQUE constraint failed: Ble.mobileno")",
            0) == 0) {
      ++failed;
    }
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(count_rows("Ble"), 1);
}

// Sixteen adds and sixteen reads run together, 32 replies in all. A read's rows depend on which
// adds came before it, so only the frame of its reply is checked, not its length.
TEST_F(ConcurrentRequestsTest, ManyRequestsEachGetTheirOwnReply) {
  std::vector<std::string> texts;
  for (int i = 0; i < 16; ++i) {
    // Directory data is sent as an array here, with d0 to d15 as the first element keeping the
    // records apart.
    texts.push_back(R"({"purpose":"add","model":"Directory","data":["d)" + std::to_string(i) +
                    R"(","m","n","e"]})");
    texts.push_back(R"({"purpose":"readall","model":"Directory","data":null})");
  }
  const auto events = run_together(*runtime_, texts);
  ASSERT_EQ(events.size(), texts.size());
  int adds = 0;
  int reads = 0;
  for (const auto& e : events) {
    // Each comparison yields 0 or 1. An add's reply carries no data, so its full text is fixed.
    adds += e.payload == R"({"model":"Directory","purpose":"add","result":"ok"})";
    reads += e.payload.rfind(R"({"data":[)", 0) == 0 &&
             e.payload.find(R"("purpose":"readall","result":"ok"})") != std::string::npos;
  }
  EXPECT_EQ(adds, 16);
  EXPECT_EQ(reads, 16);
  EXPECT_EQ(count_rows("Directory"), 16);
}

}  // namespace
}  // namespace vx::testing_front
