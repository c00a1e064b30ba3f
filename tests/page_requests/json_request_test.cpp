// Reading the pages' request text, and the reply of every pair without an arm.
#include <chrono>
#include <set>
#include <thread>

#include "commands/page_requests/db_event_reply.hpp"
#include "page_requests/request_fixture.hpp"
#include "logger/log_capture.hpp"

namespace vx::testing_front {
namespace {

// One request text and its outcome. How expected is used depends on reads: a whole string to
// equal, or a fragment to find in the error.
struct ReadCase {
  const char* text;
  bool reads;
  // When it reads: the purpose, model and data written back; else a piece
  // of the error text.
  const char* expected;
};

// Puts a parsed request into one line, such as add Pass {}, so a single comparison covers all
// three fields. dump() writes compact JSON, which drops the spacing of the input.
std::string written(const JsonRequest& r) {
  return std::string(request_purpose_name(r.purpose)) + " " +
         std::string(request_model_name(r.model)) + " " + r.data.dump();
}

TEST(JsonRequestReader, Cases) {
  // The accepted texts show the freedom allowed: fields in any order, an array holding purpose,
  // model and data by position, a name written as an object with a null value, and unknown fields
  // skipped. The rejected ones cover missing, repeated and unknown names, wrong types, wrong array
  // lengths, trailing text and invalid UTF-8.
  const ReadCase cases[] = {
      {R"({"purpose":"readfirst","model":"AppData","data":null})", true, "readfirst AppData null"},
      {R"(  {"data":{},"model":"Pass","purpose":"add"}  )", true, "add Pass {}"},
      {R"(["readfirst","AppData",{}])", true, "readfirst AppData {}"},
      {R"({"purpose":{"readall":null},"model":{"Directory":null},"data":{}})", true,
       "readall Directory {}"},
      {R"({"purpose":"delete","model":"Ble","data":1,"extra":[1,{"x":2}]})", true, "delete Ble 1"},
      {R"({"purpose":"urldetectedpass","model":"Pass","data":{}})", true,
       "urldetectedpass Pass {}"},
      {R"({"purpose":"readfirst","model":"AppData"})", false, "missing field `data`"},
      {R"({"model":"AppData","data":1})", false, "missing field `purpose`"},
      {R"({"purpose":"add","data":1})", false, "missing field `model`"},
      {R"({"purpose":"add","model":"appdata","data":1})", false,
       "unknown variant `appdata`, expected one of `PlatformId`, `EncryptionKeys`, `AppData`, "
       "`Pass`, "
       "`SharedPass`, `Directory`, `Ble`, `Settings`, `Auth`"},
      {R"({"purpose":"readFirst","model":"AppData","data":1})", false,
       "unknown variant `readFirst`"},
      {R"({"purpose":3,"model":"AppData","data":1})", false, "expected value"},
      {R"({"purpose":{"add":1},"model":"AppData","data":1})", false, "expected unit"},
      {R"({"purpose":"add","purpose":"add","model":"Pass","data":1})", false,
       "duplicate field `purpose`"},
      {R"({"purpose":"add","model":"Pass","data":1} x)", false,
       "trailing characters at line 1 column 43"},
      {R"(["add","Pass"])", false, "invalid length 2, expected struct JsonRequest with 3 elements"},
      {R"(["add","Pass",1,2])", false, "trailing"},
      {R"("add")", false, "expected struct JsonRequest"},
      {"", false, "EOF while parsing a value at line 1 column 0"},
      {"   ", false, "EOF while parsing a value at line 1 column 3"},
      {"{\"purpose\":\"add\",\"model\":\"Pass\",\"data\":\"\xff\"}", false, " at line 1 column "},
  };
  // Columns count from one: in the trailing case the object ends at 41, a space follows and x is
  // character 43. Empty input reports column 0 and three spaces column 3, the characters read so
  // far.
  for (const auto& c : cases) {
    auto request = read_json_request(c.text);
    // Must stop here on a mismatch: below, the value is read only from a success and error() only
    // from a failure.
    ASSERT_EQ(request.ok(), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(written(*request), c.expected) << c.text;
    } else {
      EXPECT_NE(request.error().find(c.expected), std::string::npos)
          << c.text << " -> " << request.error();
    }
  }
}

TEST(JsonRequestReader, ErrorTextQuotesNothingOfTheRequest) {
  // The first text ends inside the secret string, the second has a stray x right after it, so the
  // parser fails with the secret just read.
  const char* texts[] = {
      R"({"purpose":"add","model":"AppData","data":{"token":"secret-token)",
      R"({"purpose":"add","model":"AppData","data":{"pass":"secret-pass"x})",
  };
  for (const char* text : texts) {
    auto request = read_json_request(text);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().find("secret"), std::string::npos) << request.error();
    EXPECT_NE(request.error().find(" at line 1 column "), std::string::npos) << request.error();
  }
}

TEST(RequestNames, WrittenBackAsJsonStrings) {
  EXPECT_EQ(model_to_string(RequestModel::SharedPass), nlohmann::json("SharedPass"));
  EXPECT_EQ(purpose_to_string(RequestPurpose::readfirstthree), nlohmann::json("readfirstthree"));
  // delete is a C++ keyword, so the enumerator carries an underscore that the written name must
  // not show.
  EXPECT_EQ(purpose_to_string(RequestPurpose::delete_), nlohmann::json("delete"));
  // Each value goes to its name and back, so a name that differs between the two directions, or is
  // shared by two values, fails here.
  for (auto m : kAllRequestModels) EXPECT_EQ(request_model_from_name(request_model_name(m)), m);
  for (auto p : kAllRequestPurposes)
    EXPECT_EQ(request_purpose_from_name(request_purpose_name(p)), p);
}

// The 30 pairs that have an arm; every other pair of the 9 x 12 is unsupported.
const std::set<std::string>& pairs_with_arm() {
  // Built on the first call and kept, so the returned reference stays valid. Keys are model, one
  // space, purpose; the lookup in the test joins them the same way. Settings has no entry, so all
  // its purposes are unsupported.
  static const std::set<std::string> pairs = {"PlatformId add",
                                              "PlatformId delete",
                                              "PlatformId readfirst",
                                              "EncryptionKeys add",
                                              "EncryptionKeys delete",
                                              "EncryptionKeys readfirst",
                                              "AppData add",
                                              "AppData update",
                                              "AppData delete",
                                              "AppData readbyid",
                                              "AppData readfirst",
                                              "Pass add",
                                              "Pass bulkadd",
                                              "Pass delete",
                                              "Pass readbyuid",
                                              "Pass readbyurl",
                                              "Pass readfirstthree",
                                              "Pass searchpass",
                                              "SharedPass add",
                                              "SharedPass delete",
                                              "SharedPass readbyuid",
                                              "SharedPass readbyurl",
                                              "Directory add",
                                              "Directory delete",
                                              "Directory readall",
                                              "Ble add",
                                              "Ble delete",
                                              "Ble readfirst",
                                              "Auth update",
                                              "Auth readfirst"};
  return pairs;
}

using UnsupportedPairsTest = FrontendRequestTest;

TEST_F(UnsupportedPairsTest, EveryPairWithoutArmIsAnsweredAsUnsupported) {
  // A set swallows duplicates, so this size check catches a pair listed twice and guards the sum
  // below.
  ASSERT_EQ(pairs_with_arm().size(), 30u);
  int unsupported = 0;
  for (auto m : kAllRequestModels) {
    for (auto p : kAllRequestPurposes) {
      const std::string model(request_model_name(m));
      const std::string purpose(request_purpose_name(p));
      if (pairs_with_arm().count(model + " " + purpose)) continue;
      ++unsupported;
      const std::string text =
          R"({"purpose":")" + purpose + R"(","model":")" + model + R"(","data":{"uid":"u"}})";
      EXPECT_EQ(reply_to(text), R"({"error":"Unsupported model or purpose","model":")" + model +
                                    R"(","purpose":")" + purpose + R"(","result":"error"})");
    }
  }
  // Nine models times twelve purposes give 108 pairs; less the 30 with an arm, 78 remain. A new
  // purpose without an arm would add nine.
  EXPECT_EQ(unsupported, 78);
  // Nothing was stored by any of them.
  EXPECT_EQ(count_rows("Pass") + count_rows("SharedPass") + count_rows("Directory"), 0);
}

TEST_F(UnsupportedPairsTest, LogsOneInfoRecord) {
  // Installed before the request, so that its record cannot slip past.
  logger::testing::LogCapture capture;
  EXPECT_EQ(
      reply_to(R"({"purpose":"readall","model":"Settings","data":null})"),
      R"({"error":"Unsupported model or purpose","model":"Settings","purpose":"readall","result":"error"})");
  const std::string needle = "process_frontend_request: Unsupported model or purpose.";
  // The record may reach the outputs after the reply, so this polls for up to 200 times 10 ms, two
  // seconds, and falls through when nothing comes; the count below then fails.
  for (int i = 0; i < 200 && !capture.any_contains(needle); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Counting the lines instead of looking for one also catches a record logged twice; each match
  // must carry the info level.
  int lines = 0;
  for (const auto& line : capture.texts(logger::testing::Output::Console)) {
    if (line.find(needle) != std::string::npos) {
      ++lines;
      EXPECT_NE(line.find("info"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace vx::testing_front
