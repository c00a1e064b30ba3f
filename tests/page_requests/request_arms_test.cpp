// Every arm of the request dispatcher against a real database: each scenario
// runs its requests in order on a fresh database and compares the whole
// "db-event" reply text of each.
#include <string>
#include <vector>

#include "page_requests/request_fixture.hpp"

namespace vx::testing_front {
namespace {

// One request and the exact text it must bring back. The two texts are compared as strings, not as
// parsed JSON, so another key order, an added space or a missing member fails the step even where
// the JSON means the same.
struct Step {
  // Sent as it stands, so a step can carry data of the wrong shape and check the parse error it
  // causes.
  std::string request;
  // Built by ok, ok_data or failed, except for a successful bulkadd, which is spelled out because
  // it answers with a "results" list and has no overall "result" member.
  std::string reply;
};

// One test case: SQL that prepares the database, then requests that build on each other.
struct Scenario {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits or underscores.
  const char* name;
  // Run in order before the first step, to plant a row, remove one or drop a table. Empty where
  // the scenario starts from the fresh database as it is.
  std::vector<std::string> setup_sql;
  // The order matters, because a step sees the rows and id numbers left by those before it.
  // Dropping or moving an add can change the ids in later replies.
  std::vector<Step> steps;
};

// A record in object form, with named fields. Given to bulkadd without a surrounding list it
// serves as a wrong shape too: the reply is "invalid type: map, expected a sequence".
const std::string kPassA =
    R"({"uid":"u1","name":"Mail","url":"https://mail.example.com/login","onlyble":false,"data":"sealed-a","passtype":"web","passperiod":"0"})";
// The same kind of record in list form, where position decides: uid, name, url, onlyble, data,
// passtype, passperiod. A list is therefore read as one record, not as several. That is why a
// Directory add of a list holding one object fails with "invalid type: map, expected a string":
// the object stands where the first field, dataid, should be.
const std::string kPassB =
    R"(["u2","Bank","http://bank.example.org:8080/x?y=1",true,"sealed-b","web","30"])";
// kPassA as it is read back: the keys are sorted by name and the id has been added. The id 1 holds
// only when kPassA is the first row put into an empty table. SharedPass numbers its own rows, so
// the same text serves there too.
const std::string kPassARow =
    R"({"data":"sealed-a","id":1,"name":"Mail","onlyble":false,"passperiod":"0","passtype":"web","uid":"u1","url":"https://mail.example.com/login"})";
// kPassB as it is read back, now as an object although it was sent as a list. The id 2 means that
// it must be added right after kPassA, as both the single adds and the bulkadd do.
const std::string kPassBRow =
    R"({"data":"sealed-b","id":2,"name":"Bank","onlyble":true,"passperiod":"30","passtype":"web","uid":"u2","url":"http://bank.example.org:8080/x?y=1"})";
// All eight fields are given here. The update steps leave out salt, token and pass, and the row
// then reads back with empty strings in their place, so an update overwrites the stored "s", "t"
// and "p" instead of keeping them.
const std::string kAppData =
    R"({"mobileno":"+4912345","salt":"s","isotpsent":true,"isotpverified":false,"isnewuser":true,"isshowwelcome":false,"token":"t","pass":"p"})";

// Pastes data in as raw JSON, so a caller passes null as the text "null" and a string with its own
// quotes. Nothing is escaped; purpose and model must not contain quotes or backslashes.
std::string req(const std::string& purpose, const std::string& model, const std::string& data) {
  return R"({"purpose":")" + purpose + R"(","model":")" + model + R"(","data":)" + data + "}";
}
// A reply with no "data" member at all, which is not the same as "data":null. Deleting from Pass
// answers in this form, while deleting from PlatformId or EncryptionKeys answers through ok_data
// with null.
std::string ok(const std::string& purpose, const std::string& model) {
  return R"({"model":")" + model + R"(","purpose":")" + purpose + R"(","result":"ok"})";
}
// Here too data is raw JSON. A single-row read that finds nothing expects "null", while a list
// read that finds nothing expects "[]". The key data comes first because the reply's keys are in
// alphabetical order.
std::string ok_data(const std::string& purpose, const std::string& model, const std::string& data) {
  return R"({"data":)" + data + R"(,"model":")" + model + R"(","purpose":")" + purpose +
         R"(","result":"ok"})";
}
// The error text is pasted in unescaped, so it must hold no double quotes; the backticks around
// field names are harmless. Two kinds occur: "Data parsing failed: ..." when the data does not fit
// the record, and a prefix of the arm's own followed by "Database error: ..." when the statement
// fails.
std::string failed(const std::string& purpose, const std::string& model, const std::string& error) {
  return R"({"error":")" + error + R"(","model":")" + model + R"(","purpose":")" + purpose +
         R"(","result":"error"})";
}

// What the account scenarios pin down: a PlatformId add replaces the row, so after "abc" and then
// "def" the table holds "def" with id 1 again, and an add that fails to parse leaves "def" in
// place. An AppData update for the unknown number "nobody" still answers ok, so ok does not prove
// that a row changed. The same goes for Auth: with its row deleted, readfirst fails with "Query
// returned no rows" but update answers ok. An Auth update of {} sets both timestamps back to null,
// since a field left out is written as null, not kept.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"PlatformIdAddReadDelete",
       {},
       {
           {req("readfirst", "PlatformId", "null"), ok_data("readfirst", "PlatformId", "null")},
           {req("add", "PlatformId", R"({"platformid":"abc"})"),
            ok_data("add", "PlatformId", R"({"id":1,"platform_id":"abc"})")},
           {req("add", "PlatformId", R"(["def"])"),
            ok_data("add", "PlatformId", R"({"id":1,"platform_id":"def"})")},
           {req("readfirst", "PlatformId", R"("ignored")"),
            ok_data("readfirst", "PlatformId", R"({"id":1,"platform_id":"def"})")},
           // A record that does not read changes nothing.
           {req("add", "PlatformId", "{}"),
            failed("add", "PlatformId", "Data parsing failed: missing field `platformid`")},
           {req("readfirst", "PlatformId", "{}"),
            ok_data("readfirst", "PlatformId", R"({"id":1,"platform_id":"def"})")},
           {req("add", "PlatformId", R"({"platformid":""})"),
            ok_data("add", "PlatformId", R"({"id":1,"platform_id":""})")},
           {req("delete", "PlatformId", "[1,2]"), ok_data("delete", "PlatformId", "null")},
           {req("readfirst", "PlatformId", "null"), ok_data("readfirst", "PlatformId", "null")},
       }},
      {"EncryptionKeysAddReadDelete",
       {},
       {
           {req("readfirst", "EncryptionKeys", "null"),
            ok_data("readfirst", "EncryptionKeys", "null")},
           {req("add", "EncryptionKeys", R"({"key":"k1"})"),
            ok_data("add", "EncryptionKeys", R"({"id":1,"key":"k1"})")},
           {req("add", "EncryptionKeys", R"({"key":7})"),
            failed("add", "EncryptionKeys",
                   "Data parsing failed: invalid type: integer `7`, expected a string")},
           {req("readfirst", "EncryptionKeys", "null"),
            ok_data("readfirst", "EncryptionKeys", R"({"id":1,"key":"k1"})")},
           {req("delete", "EncryptionKeys", "null"), ok_data("delete", "EncryptionKeys", "null")},
           {req("readfirst", "EncryptionKeys", "null"),
            ok_data("readfirst", "EncryptionKeys", "null")},
       }},
      {"AppDataArms",
       {"INSERT INTO AppData (mobileno, salt, isotpsent, isotpverified, isnewuser, isshowwelcome, "
        "token, pass) VALUES ('other', '', 0, 0, 0, 0, '', '')"},
       {
           {req("readbyid", "AppData", R"({"mobileno":"nobody"})"),
            ok_data("readbyid", "AppData", "null")},
           // The add replaces every row, whatever its number.
           {req("add", "AppData", kAppData), ok_data("add", "AppData", "1")},
           {req("readfirst", "AppData", "null"),
            ok_data(
                "readfirst", "AppData",
                R"({"id":1,"isnewuser":true,"isotpsent":true,"isotpverified":false,"isshowwelcome":false,"mobileno":"+4912345","pass":"p","salt":"s","token":"t"})")},
           {req("update", "AppData",
                R"({"mobileno":"+4912345","isotpsent":false,"isotpverified":true,"isnewuser":false,"isshowwelcome":true})"),
            ok("update", "AppData")},
           {req("readbyid", "AppData", R"(["+4912345"])"),
            ok_data(
                "readbyid", "AppData",
                R"({"id":1,"isnewuser":false,"isotpsent":false,"isotpverified":true,"isshowwelcome":true,"mobileno":"+4912345","pass":"","salt":"","token":""})")},
           {req("update", "AppData",
                R"({"mobileno":"nobody","isotpsent":false,"isotpverified":true,"isnewuser":false,"isshowwelcome":true})"),
            ok("update", "AppData")},
           {req("update", "AppData", R"(["+4912345"])"),
            failed("update", "AppData",
                   "Data parsing failed: invalid length 1, expected struct AppDataData with 8 "
                   "elements")},
           {req("readbyid", "AppData", "null"),
            failed("readbyid", "AppData",
                   "Data parsing failed: invalid type: null, expected struct AppDataDataMobile")},
           {req("delete", "AppData", "null"), ok("delete", "AppData")},
           {req("readfirst", "AppData", "null"), ok_data("readfirst", "AppData", "null")},
       }},
      {"PassArms",
       {},
       {
           {req("add", "Pass", kPassA), ok("add", "Pass")},
           {req("add", "Pass", kPassB), ok("add", "Pass")},
           {req("add", "Pass", "null"),
            failed("add", "Pass",
                   "Data parsing failed: invalid type: null, expected struct PassData")},
           {req("readbyuid", "Pass", R"({"uid":"u2"})"), ok_data("readbyuid", "Pass", kPassBRow)},
           {req("readbyuid", "Pass", R"({"uid":"none"})"), ok_data("readbyuid", "Pass", "null")},
           // Same host, whatever the scheme, port, path and query.
           {req("readbyurl", "Pass", R"({"url":"http://mail.example.com:9/other?q"})"),
            ok_data("readbyurl", "Pass", "[" + kPassARow + "]")},
           {req("readbyurl", "Pass", R"({"url":"https://www.mail.example.com/"})"),
            ok_data("readbyurl", "Pass", "[]")},
           {req("readbyurl", "Pass", R"({"url":"mail.example.com"})"),
            ok_data("readbyurl", "Pass", "[]")},
           {req("searchpass", "Pass", R"({"text":"ban"})"),
            ok_data("searchpass", "Pass", "[" + kPassBRow + "]")},
           {req("searchpass", "Pass", R"({"text":""})"),
            ok_data("searchpass", "Pass", "[" + kPassARow + "," + kPassBRow + "]")},
           {req("searchpass", "Pass", R"({"text":"M_il"})"),
            ok_data("searchpass", "Pass", "[" + kPassARow + "]")},
           {req("readfirstthree", "Pass",
                R"({"broken":)"
                "[1]}"),
            ok_data("readfirstthree", "Pass", "[" + kPassARow + "," + kPassBRow + "]")},
           // Delete empties the table, whatever data names.
           {req("delete", "Pass", R"({"uid":"u1"})"), ok("delete", "Pass")},
           {req("readfirstthree", "Pass", "null"), ok_data("readfirstthree", "Pass", "[]")},
       }},
      {"PassBulkAdd",
       {},
       {
           {req("bulkadd", "Pass", "[]"), R"({"model":"Pass","purpose":"bulkadd","results":[]})"},
           {req("bulkadd", "Pass", "[" + kPassA + "," + kPassB + "]"),
            R"({"model":"Pass","purpose":"bulkadd","results":[{"pass_id":1,"result":"ok","uid":"u1"},{"pass_id":2,"result":"ok","uid":"u2"}]})"},
           {req("readbyuid", "Pass", R"({"uid":"u2"})"), ok_data("readbyuid", "Pass", kPassBRow)},
           {req("bulkadd", "Pass", kPassA),
            failed("bulkadd", "Pass",
                   "Data parsing failed: invalid type: map, expected a sequence")},
           {req("bulkadd", "Pass", "null"),
            failed("bulkadd", "Pass",
                   "Data parsing failed: invalid type: null, expected a sequence")},
           {req("bulkadd", "Pass", "[" + kPassA + R"(,{"uid":"x"}])"),
            failed("bulkadd", "Pass", "Data parsing failed: missing field `name`")},
           {req("readfirstthree", "Pass", "null"),
            ok_data("readfirstthree", "Pass", "[" + kPassARow + "," + kPassBRow + "]")},
       }},
      {"SharedPassArms",
       {},
       {
           {req("add", "SharedPass", kPassA), ok("add", "SharedPass")},
           {req("readbyuid", "SharedPass", R"({"uid":"u1"})"),
            ok_data("readbyuid", "SharedPass", kPassARow)},
           {req("readbyurl", "SharedPass", R"({"url":"https://mail.example.com/login"})"),
            ok_data("readbyurl", "SharedPass", "[" + kPassARow + "]")},
           // Only the very same text matches.
           {req("readbyurl", "SharedPass", R"({"url":"https://mail.example.com/login/"})"),
            ok_data("readbyurl", "SharedPass", "[]")},
           {req("add", "SharedPass", R"({"uid":"u"})"),
            failed("add", "SharedPass", "Data parsing failed: missing field `name`")},
           {req("delete", "SharedPass", "null"), ok("delete", "SharedPass")},
           {req("readbyuid", "SharedPass", R"({"uid":"u1"})"),
            ok_data("readbyuid", "SharedPass", "null")},
       }},
      {"DirectoryArms",
       {},
       {
           {req("readall", "Directory", "null"), ok_data("readall", "Directory", "[]")},
           {req("delete", "Directory", "null"), ok("delete", "Directory")},
           {req("add", "Directory", R"({"dataid":"d1","mobileno":"1","name":"Ann","email":"a@x"})"),
            ok("add", "Directory")},
           {req("add", "Directory", R"(["d2","2","",""])"), ok("add", "Directory")},
           {req("add", "Directory", "null"),
            failed("add", "Directory",
                   "Data parsing failed: invalid type: null, expected struct DirectoryData")},
           {req("add", "Directory", R"([{"dataid":"d3","mobileno":"3","name":"C","email":"c"}])"),
            failed("add", "Directory",
                   "Data parsing failed: invalid type: map, expected a string")},
           {req("readall", "Directory", "null"),
            ok_data(
                "readall", "Directory",
                R"([{"dataid":"d1","email":"a@x","id":1,"mobileno":"1","name":"Ann"},{"dataid":"d2","email":"","id":2,"mobileno":"2","name":""}])")},
           {req("delete", "Directory", "null"), ok("delete", "Directory")},
           {req("readall", "Directory", "null"), ok_data("readall", "Directory", "[]")},
       }},
      {"BleArms",
       {},
       {
           {req("readfirst", "Ble", "null"), ok_data("readfirst", "Ble", "null")},
           {req("add", "Ble", R"({"mobileno":"m1","bleid":"b1"})"),
            ok_data("add", "Ble", R"({"bleid":"b1","id":1,"isble":true,"mobileno":"m1"})")},
           {req("add", "Ble", R"({"mobileno":"m1","bleid":"b1"})"),
            failed("add", "Ble",
                   "Failed to add ble: Database error: UNIQUE constraint failed: Ble.mobileno")},
           {req("add", "Ble", R"({"mobileno":"m2"})"),
            failed("add", "Ble", "Data parsing failed: missing field `bleid`")},
           {req("readfirst", "Ble", "null"),
            ok_data("readfirst", "Ble", R"({"bleid":"b1","id":1,"isble":true,"mobileno":"m1"})")},
           {req("delete", "Ble", "null"), ok("delete", "Ble")},
           {req("delete", "Ble", "null"), ok("delete", "Ble")},
           {req("readfirst", "Ble", "null"), ok_data("readfirst", "Ble", "null")},
       }},
      {"AuthArms",
       {},
       {
           {req("readfirst", "Auth", "null"),
            ok_data("readfirst", "Auth",
                    R"({"ble_auth_timestamp":null,"mkey_auth_timestamp":null})")},
           {req("update", "Auth", R"({"mkey_auth_timestamp":"2026-04-02T10:00:00Z"})"),
            ok("update", "Auth")},
           {req("readfirst", "Auth", "null"),
            ok_data("readfirst", "Auth",
                    R"({"ble_auth_timestamp":null,"mkey_auth_timestamp":"2026-04-02T10:00:00Z"})")},
           {req("update", "Auth", "{}"), ok("update", "Auth")},
           {req("readfirst", "Auth", "null"),
            ok_data("readfirst", "Auth",
                    R"({"ble_auth_timestamp":null,"mkey_auth_timestamp":null})")},
           {req("update", "Auth", "null"),
            failed("update", "Auth",
                   "Data parsing failed: invalid type: null, expected struct AuthSettingsData")},
       }},
      {"AuthRowMissing",
       {"DELETE FROM AuthSettings"},
       {
           {req("readfirst", "Auth", "null"),
            failed("readfirst", "Auth",
                   "Failed to read ble: Database error: Query returned no rows")},
           {req("update", "Auth", R"({"ble_auth_timestamp":"t"})"), ok("update", "Auth")},
       }},
      {"StatementFailuresCarryTheArmPrefix",
       {"DROP TABLE Directory", "DROP TABLE SharedPass", "DROP TABLE Pass", "DROP TABLE Ble"},
       {
           {req("readall", "Directory", "null"),
            failed("readall", "Directory",
                   "Failed to read directory: Database error: no such table: Directory")},
           {req("add", "Directory", R"(["d","m","n","e"])"),
            failed("add", "Directory",
                   "Failed to add directory: Database error: no such table: Directory")},
           {req("delete", "Directory", "null"),
            failed("delete", "Directory",
                   "Failed to delete directory: Database error: no such table: Directory")},
           {req("readbyurl", "SharedPass", R"({"url":"u"})"),
            failed("readbyurl", "SharedPass",
                   "Failed to read pass by url: Database error: no such table: SharedPass")},
           {req("readbyuid", "SharedPass", R"({"uid":"u"})"),
            failed("readbyuid", "SharedPass",
                   "Failed to ReadByUid sharedpass: Database error: no such table: SharedPass")},
           {req("delete", "SharedPass", "null"),
            failed("delete", "SharedPass",
                   "Failed to delete sharedpass: Database error: no such table: SharedPass")},
           {req("add", "SharedPass", kPassA),
            failed("add", "SharedPass",
                   "Failed to add sharedpass: Database error: no such table: SharedPass")},
           {req("add", "Pass", kPassA),
            failed("add", "Pass", "Failed to add pass: Database error: no such table: Pass")},
           {req("bulkadd", "Pass", "[" + kPassA + "]"),
            failed("bulkadd", "Pass", "Failed to add passes: Database error: no such table: Pass")},
           {req("readbyuid", "Pass", R"({"uid":"u"})"),
            failed("readbyuid", "Pass",
                   "Failed to ReadByUid pass: Database error: no such table: Pass")},
           {req("searchpass", "Pass", R"({"text":"u"})"),
            failed("searchpass", "Pass",
                   "Failed to read pass by url: Database error: no such table: Pass")},
           {req("readfirstthree", "Pass", "null"),
            failed("readfirstthree", "Pass",
                   "Failed to read pass by url: Database error: no such table: Pass")},
           {req("delete", "Pass", "null"),
            failed("delete", "Pass", "Failed to delete pass: Database error: no such table: Pass")},
           {req("readfirst", "Ble", "null"),
            failed("readfirst", "Ble", "Failed to read ble: Database error: no such table: Ble")},
           {req("delete", "Ble", "null"),
            failed("delete", "Ble", "Failed to delete ble: Database error: no such table: Ble")},
       }},
      {"AccountStatementFailures",
       {"DROP TABLE PlatformId", "DROP TABLE EncryptionKeys", "DROP TABLE AppData"},
       {
           {req("readfirst", "PlatformId", "null"),
            failed("readfirst", "PlatformId",
                   "Failed to read platformid: Database error: no such table: PlatformId")},
           {req("delete", "PlatformId", "null"),
            failed("delete", "PlatformId",
                   "Failed to clear the table: Database error: no such table: PlatformId")},
           {req("readfirst", "EncryptionKeys", "null"),
            failed("readfirst", "EncryptionKeys",
                   "Failed to read platformid: Database error: no such table: EncryptionKeys")},
           {req("readfirst", "AppData", "null"),
            failed("readfirst", "AppData",
                   "Failed to ReadFirst appdata: Database error: no such table: AppData")},
           {req("readbyid", "AppData", R"({"mobileno":"m"})"),
            failed("readbyid", "AppData",
                   "Failed to ReadById mobileno appdata: Database error: no such table: AppData")},
           {req("delete", "AppData", "null"),
            failed("delete", "AppData",
                   "Failed to delete appdata: Database error: no such table: AppData")},
       }},
  };
  // The list is built on the first call and kept for the whole run, so returning a reference is
  // sound. Building it reads kPassA and the other string constants, which must be initialized by
  // then; they are declared above every use in this file, and the order of declaration is the
  // order of initialization. The last two scenarios drop tables first to reach the statement
  // errors. Their prefixes are fixed texts rather than derived from the purpose: readfirstthree
  // and searchpass both answer "Failed to read pass by url".
  return all;
}

// Joins the fixture, which supplies exec and reply_to, with the parameter interface, which
// supplies GetParam. Each scenario becomes a test of its own with a new fixture object, so one
// scenario's steps never run on another's fixture.
class RequestArmsTest : public FrontendRequestTest,
                        public ::testing::WithParamInterface<Scenario> {};

// After a mismatch the loop goes on, because EXPECT does not stop the test. When several steps of
// a scenario fail, look at the first one: an add that went wrong also spoils the ids and rows that
// later replies expect.
TEST_P(RequestArmsTest, RepliesInOrder) {
  // Must come before the steps, since the failure scenarios rely on their tables being gone by the
  // first request.
  for (const auto& sql : GetParam().setup_sql) exec(sql);
  for (const auto& step : GetParam().steps) {
    // The request is printed with a failure, because the line number is the same for every step
    // and would not tell which one broke.
    EXPECT_EQ(reply_to(step.request), step.reply) << step.request;
  }
}

// The last argument names each case after its scenario instead of its index, giving for example
// Scenarios/RequestArmsTest.RepliesInOrder/PassArms, which can be used as a test filter. A new
// scenario needs only an entry in the list, and moving entries around does not rename the tests.
INSTANTIATE_TEST_SUITE_P(Scenarios, RequestArmsTest, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::testing_front
