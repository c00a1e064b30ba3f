// The data records of the pages' database requests.
#include "records/structs/request_data.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vx {
namespace {

using nlohmann::json;

// Turns a reader's result into its failure text, so tables of calls to different record readers
// can sit in one array. The tests check that object and array forms give equal records, which
// failure is chosen when several apply, and what counts as absent. The readers run while the table
// is being built, so a result that unexpectedly succeeds is flagged here first, and its empty text
// then fails the comparison.
template <class T>
std::string failure(Result<T, std::string> r) {
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error();
}

// The array gives the seven fields in declaration order, so moving a member of the struct would
// change what this form means. The object may also carry a key the record does not have, here
// `id`.
TEST(RequestData, PassDataForms) {
  const PassData want{"u", "n", "https://a", true, "sealed", "login", "30"};
  auto object = pass_data_from_value(json::parse(
      R"({"id":9,"uid":"u","name":"n","url":"https://a","onlyble":true,"data":"sealed","passtype":"login","passperiod":"30"})"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(*object, want);
  auto array =
      pass_data_from_value(json::parse(R"(["u","n","https://a",true,"sealed","login","30"])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(*array, want);
}

// A wrong kind is reported before a missing field: the first case lacks `data` too, yet the
// integer is named. With two wrong kinds the parsed object is walked in key order, so for `url`
// and `name` the failure is about `name`. Failures inside a list do not say which element failed.
// Keys match by exact case, so `Mobileno` is just an unknown key and `mobileno` is missing.
TEST(RequestData, FailureTexts) {
  struct Case {
    std::string got;
    const char* expected;
  } cases[] = {
      {failure(
           pass_data_from_value(json::parse(R"({"uid":"u","name":"n","url":"x","onlyble":1})"))),
       "invalid type: integer `1`, expected a boolean"},
      {failure(pass_data_from_value(json::parse(
           R"({"uid":"u","name":"n","url":"x","onlyble":true,"data":"d","passtype":"t"})"))),
       "missing field `passperiod`"},
      {failure(pass_data_from_value(
           json::parse(R"({"name":"n","url":"x","onlyble":true,"data":"d","passtype":"t"})"))),
       "missing field `uid`"},
      {failure(pass_data_from_value(json::parse(R"({"url":null})"))),
       "invalid type: null, expected a string"},
      {failure(pass_data_from_value(json::parse(R"({"url":5,"name":true})"))),
       "invalid type: boolean `true`, expected a string"},
      {failure(app_data_data_from_value(json::parse(R"(["m",null,true,true,true,true])"))),
       "invalid length 6, expected struct AppDataData with 8 elements"},
      {failure(auth_settings_data_from_value(json::parse("[]"))),
       "invalid length 0, expected struct AuthSettingsData with 2 elements"},
      {failure(auth_settings_data_from_value(json::parse("null"))),
       "invalid type: null, expected struct AuthSettingsData"},
      {failure(pass_data_uid_from_value(json::parse(R"(["a","b"])"))),
       "invalid length 2, expected fewer elements in array"},
      {failure(pass_data_uid_from_value(json::parse("[]"))),
       "invalid length 0, expected struct PassDataUid with 1 element"},
      {failure(pass_search_from_value(json::parse("null"))),
       "invalid type: null, expected struct PassSearch"},
      {failure(app_data_data_mobile_from_value(json::parse(R"({"Mobileno":"1"})"))),
       "missing field `mobileno`"},
      {failure(pass_data_list_from_value(json::parse("{}"))),
       "invalid type: map, expected a sequence"},
      {failure(pass_data_list_from_value(json::parse(
           R"([{"uid":"u","name":"n","url":"x","onlyble":true,"data":"d","passtype":"t","passperiod":"p"},{"uid":"v"}])"))),
       "missing field `name`"},
      {failure(platform_id_data_from_value(json::parse(R"({"platform_id":"x"})"))),
       "missing field `platformid`"},
      {failure(encryption_key_data_from_value(json::parse(R"({"key":1})"))),
       "invalid type: integer `1`, expected a string"},
      {failure(directory_data_from_value(json::parse(R"(["a","b","c"])"))),
       "invalid length 3, expected struct DirectoryData with 4 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(RequestData, AcceptedEdgeCases) {
  // Both fields are optional, so an empty object gives the default record. An empty array does
  // not, as the table above shows: array elements must be present even when they are null.
  auto auth = auth_settings_data_from_value(json::object());
  ASSERT_TRUE(auth.ok());
  EXPECT_EQ(*auth, AuthSettingsData{});
  auto nulls = auth_settings_data_from_value(json::parse("[null,null]"));
  ASSERT_TRUE(nulls.ok());
  EXPECT_EQ(*nulls, AuthSettingsData{});
  // An empty search text is a value and passes; nothing here demands a minimum length.
  auto search = pass_search_from_value(json::parse(R"({"text":""})"));
  ASSERT_TRUE(search.ok());
  EXPECT_EQ(search->text, "");
  // Unknown keys are ignored whatever they hold, including nested arrays and objects.
  auto ble =
      ble_data_from_value(json::parse(R"({"mobileno":"m","bleid":"b","x":[1,{"y":2}],"z":{}})"));
  ASSERT_TRUE(ble.ok());
  EXPECT_EQ(*ble, (BleData{"m", "b"}));
  // Five of the record's eight fields are given. The other three are optional and come out empty.
  auto app = app_data_data_from_value(json::parse(
      R"({"mobileno":"1","isotpsent":true,"isotpverified":false,"isnewuser":false,"isshowwelcome":true})"));
  ASSERT_TRUE(app.ok());
  EXPECT_FALSE(app->salt || app->token || app->pass);
  // An empty list reads as an empty vector, not as a failure.
  auto empty = pass_data_list_from_value(json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  // Each element picks its own form, so an array record and an object record can stand side by
  // side in one list.
  auto mixed = pass_data_list_from_value(json::parse(
      R"([["u","n","x",false,"d","t","p"],{"uid":"v","name":"n","url":"x","onlyble":true,"data":"d","passtype":"t","passperiod":"p"}])"));
  ASSERT_TRUE(mixed.ok());
  ASSERT_EQ(mixed->size(), 2u);
  EXPECT_EQ((*mixed)[1].uid, "v");
}

}  // namespace
}  // namespace vx
