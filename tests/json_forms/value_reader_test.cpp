// Value readers: shapes, kinds, key matching, the order of failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/json_forms/forms.hpp"
#include "records/structs/app_state.hpp"
#include "records/structs/db_rows_json.hpp"
#include "records/structs/request_data.hpp"

namespace vx {
namespace {

using nlohmann::json;

// These tests start from values already parsed, so the failure texts carry no position. The helper
// returns the failure for the settings record, or an empty string after flagging an input that
// reads. The later tests move from that record to optional fields, then to the pieces the messages
// are made of: descriptions of values, integer ranges and enumeration names. Because
// nlohmann::json objects keep their keys sorted, which of several failures is reported depends on
// key order and not on the order in the text.
std::string settings_error(const char* text) {
  auto r = app_settings_from_value(json::parse(text));
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : r.error();
}

// The table also separates two kinds of integer failure: 3000000000 is an integer but too large
// for i32, an invalid value, while 2.0 is an invalid type although it is whole. Arrays are read
// element by element, so `[1,true,"x"]` fails on the string before its length of three is noticed.
// Null is not taken as absent for a required field.
TEST(ValueReader, AppSettingsFailureTexts) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"id":1,"systemstart":true,"autodeviceconnect":false,"main_window_hidden":false,"utility_window_hidden":true})",
       "missing field `maxauthtime`"},
      {R"({"id":1,"systemstart":true,"autodeviceconnect":false,"maxauthtime":2.5,"main_window_hidden":false,"utility_window_hidden":true})",
       "invalid type: floating point `2.5`, expected i32"},
      {R"({"id":2.0})", "invalid type: floating point `2.0`, expected i32"},
      {R"({"id":3000000000})", "invalid value: integer `3000000000`, expected i32"},
      {R"({"id":-3000000000})", "invalid value: integer `-3000000000`, expected i32"},
      {R"({"id":"1"})", "invalid type: string \"1\", expected i32"},
      {R"({"systemstart":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"systemstart":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"systemstart":null})", "invalid type: null, expected a boolean"},
      {R"({"systemstart":[]})", "invalid type: sequence, expected a boolean"},
      {R"({"systemstart":{}})", "invalid type: map, expected a boolean"},
      {R"([1,true,false,5,false])",
       "invalid length 5, expected struct AppSettings with 6 elements"},
      {R"([1,true,false,5,false,true,7])", "invalid length 7, expected fewer elements in array"},
      {R"([1,true,"x"])", "invalid type: string \"x\", expected a boolean"},
      {R"("settings")", "invalid type: string \"settings\", expected struct AppSettings"},
      {R"(null)", "invalid type: null, expected struct AppSettings"},
      {R"(5)", "invalid type: integer `5`, expected struct AppSettings"},
      {R"(true)", "invalid type: boolean `true`, expected struct AppSettings"},
      // The wrong kind is found before any absent field; of two wrong kinds
      // the one whose key sorts first is reported.
      {R"({"systemstart":1,"autodeviceconnect":2})",
       "invalid type: integer `2`, expected a boolean"},
      {R"({"ID":1})", "missing field `id`"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_error(c.input), c.expected) << c.input;
}

// The array follows the order of the struct's members, while the object lists its keys in another
// order and adds an unknown one. Both must give the same record.
TEST(ValueReader, AppSettingsObjectAndArrayForms) {
  const AppSettings want{1, true, false, 5, false, true};
  auto from_array = app_settings_from_value(json::parse("[1,true,false,5,false,true]"));
  ASSERT_TRUE(from_array.ok());
  EXPECT_EQ(*from_array, want);
  auto from_object = app_settings_from_value(json::parse(
      R"({"utility_window_hidden":true,"maxauthtime":5,"id":1,"systemstart":true,"autodeviceconnect":false,
          "main_window_hidden":false,"other":{"deep":[1,2]}})"));
  ASSERT_TRUE(from_object.ok());
  EXPECT_EQ(*from_object, want);
}

TEST(ValueReader, OptionalFields) {
  // Absent or null is none; false, 0, "", [] and {} are present.
  auto none = app_data_data_from_value(json::parse(
      R"({"mobileno":"1","isotpsent":true,"isotpverified":false,"isnewuser":false,"isshowwelcome":true,"salt":null})"));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->salt);
  EXPECT_FALSE(none->token);
  EXPECT_FALSE(none->pass);
  auto empty = app_data_data_from_value(json::parse(
      R"({"mobileno":"1","isotpsent":true,"isotpverified":false,"isnewuser":false,"isshowwelcome":true,"salt":""})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->salt, std::optional<std::string>(""));
  // The failure speaks of a string and does not mention that the field is optional. It is also
  // found before the missing required fields.
  auto wrong = app_data_data_from_value(json::parse(R"({"salt":7})"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "invalid type: integer `7`, expected a string");

  // Serializing a default state gives a complete object, so the loop can replace `passdata` alone
  // without listing the other required fields.
  UtilityState base;
  json state = json::parse(serialize_utility_state(base));
  for (const char* v : {"false", "0", "\"\"", "[]", "{}"}) {
    state["passdata"] = json::parse(v);
    auto r = deserialize_utility_state(state);
    ASSERT_TRUE(r.ok()) << v;
    ASSERT_TRUE(r->passdata.has_value()) << v;
    // This field keeps the JSON value as it came, so the comparison also shows that an empty
    // string or object has not been turned into something else.
    EXPECT_EQ(*r->passdata, json::parse(v));
  }
  // The same object is used again with null in place of the last value, so the difference in
  // outcome comes from the null alone.
  state["passdata"] = nullptr;
  auto r = deserialize_utility_state(state);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->passdata);
}

TEST(ValueReader, DescriptionsOfValues) {
  struct Case {
    json value;
    const char* expected;
  } cases[] = {
      {json(nullptr), "null"},
      {json(true), "boolean `true`"},
      {json(false), "boolean `false`"},
      {json(5), "integer `5`"},
      {json(-5), "integer `-5`"},
      {json(2.5), "floating point `2.5`"},
      {json(2.0), "floating point `2.0`"},
      {json(1e20), "floating point `1e20`"},
      {json(100.0), "floating point `100.0`"},
      {json(1.5e-7), "floating point `1.5e-7`"},
      {json(0.001234), "floating point `0.001234`"},
      {json("x"), "string \"x\""},
      {json("a\"b\\c\n\t\x01"), "string \"a\\\"b\\\\c\\n\\t\\u{1}\""},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(forms::describe_value(c.value), c.expected);
}

// The u16 cases sit on each side of both limits: 0 and 65535 pass, -1 and 65536 do not. `1e2` is
// parsed as a floating point number, so it is refused and described as `100.0`.
TEST(ValueReader, IntegerRanges) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  } u16_cases[] = {
      {"0", true, ""},
      {"65535", true, ""},
      {"65536", false, "invalid value: integer `65536`, expected u16"},
      {"-1", false, "invalid value: integer `-1`, expected u16"},
      {"1.0", false, "invalid type: floating point `1.0`, expected u16"},
      {"1e2", false, "invalid type: floating point `100.0`, expected u16"},
      {"\"5\"", false, "invalid type: string \"5\", expected u16"},
  };
  for (const auto& c : u16_cases) {
    auto r = forms::read_value<std::uint16_t>(json::parse(c.text));
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    // Successful cases have no failure text, so the comparison is made just for refused ones. A
    // wrong outcome has already been flagged above.
    if (!r.ok()) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  auto max = forms::read_value<std::int32_t>(json(2147483647));
  ASSERT_TRUE(max.ok());
  // The LL suffix keeps the values in this group 64 bits wide, so the reader sees the true number.
  // Narrowing first would hide an overflow: 4294967296 is 2 to the 32nd and would turn into 0.
  auto min = forms::read_value<std::int32_t>(json(-2147483648LL));
  ASSERT_TRUE(min.ok());
  EXPECT_EQ(*min, INT32_MIN);
  auto over = forms::read_value<std::int32_t>(json(2147483648LL));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "invalid value: integer `2147483648`, expected i32");
  auto u32 = forms::read_value<std::uint32_t>(json(4294967296LL));
  ASSERT_FALSE(u32.ok());
  EXPECT_EQ(u32.error(), "invalid value: integer `4294967296`, expected u32");
}

// A name may stand alone or as the single key of a map holding null. The key is checked before its
// content, so `{"Nope":1}` is an unknown variant and not a wrong integer. An empty map and one
// with two keys fail with the same text.
TEST(ValueReader, Enumerations) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads as ListCredentials
  } cases[] = {
      {R"("ListCredentials")", ""},
      {R"({"ListCredentials":null})", ""},
      {R"("listcredentials")",
       "unknown variant `listcredentials`, expected one of `AddNewCredential`, `ListCredentials`, "
       "`GeneratePassword`, `UserDetails`, `BioMetric`"},
      {R"({"ListCredentials":1})", "invalid type: integer `1`, expected unit"},
      {R"({"Nope":1})",
       "unknown variant `Nope`, expected one of `AddNewCredential`, `ListCredentials`, "
       "`GeneratePassword`, "
       "`UserDetails`, `BioMetric`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"ListCredentials":null,"BioMetric":null})",
       "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
      {R"([])", "invalid type: sequence, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    auto r = forms::read_value<UtilityButtonMenuItemAction>(json::parse(c.text));
    if (*c.error == '\0') {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(*r, UtilityButtonMenuItemAction::ListCredentials);
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
  // The optional entry takes null as none.
  auto none = deserialize_utility_button_menu_item_action(nullptr);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

// The wording depends on how many names are allowed: one stands alone, two are joined by "or", and
// longer lists, as in the tests above, begin with "one of". The last argument is the number of
// names in the array.
TEST(ValueReader, UnknownVariantListForms) {
  const std::string_view one[] = {"A"};
  const std::string_view two[] = {"A", "B"};
  EXPECT_EQ(forms::unknown_variant("x", one, 1), "unknown variant `x`, expected `A`");
  EXPECT_EQ(forms::unknown_variant("x", two, 2), "unknown variant `x`, expected `A` or `B`");
}

}  // namespace
}  // namespace vx
