// Extension messages, the request enumerations and the fingerprint key's
// answer, all read from JSON text.
#include "records/structs/extension.hpp"

#include <gtest/gtest.h>

#include "records/structs/json_request.hpp"

namespace vx {
namespace {

// The tests after this feed JSON text to the readers of front messages, request enumerations,
// requests and auth responses, then compare either the value read or the exact failure text.
// Positions are part of that text, so a change in how far a reader has got when it gives up shows
// up here as a different column. This tail of the unknown-tag failure stays apart from the table
// because it is appended to the refused name.
constexpr const char* kTags =
    "one of `extensionregister`, `authdata`, `urldetected`, `urldetectedmanual`, `currenttabinfo`";

// The failed expectation does not stop the test. If the text unexpectedly reads, the empty string
// returned here then misses the caller's expected text as well, so the input is reported twice.
std::string message_error(std::string_view text) {
  auto r = read_front_message_text(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : r.error();
}

// A text without a position comes back whole, because find then gives npos and substr takes
// everything. The cut is at the first " at line ", so an input quoting those words would lose more
// than its position.
std::string strip_position(std::string text) { return text.substr(0, text.find(" at line ")); }

// A message may be an object with its two keys in either order, or an array of tag and data. The
// tag may itself be a string or a one-key map holding null. The variants are compared as whole
// records, so a field read into the wrong place fails too.
TEST(FrontMessageText, ReadsBothOrdersAndForms) {
  auto tab = read_front_message_text(R"({"type":"currenttabinfo","data":{"clientid":"c"}})");
  ASSERT_TRUE(tab.ok()) << tab.error();
  // The tag is asserted before std::get, which throws if the variant holds another alternative.
  ASSERT_EQ(tab->tag(), FrontMessageTag::CurrentTabInfo);
  // With just `clientid` given, the two remaining members must come out empty, not fail as
  // missing.
  EXPECT_EQ(std::get<FrontMessage::CurrentTabInfo>(tab->value),
            (FrontMessage::CurrentTabInfo{"c", {}, {}}));

  const FrontMessage::UrlDetectedManual manual{"c", "1", "u"};
  for (const char* text :
       {R"({"data":{"clientid":"c","tabid":"1","weburl":"u"},"type":"urldetectedmanual"})",
        R"({"type":"urldetectedmanual","data":{"clientid":"c","tabid":"1","weburl":"u"}})",
        R"({"type":{"urldetectedmanual":null},"data":{"weburl":"u","tabid":"1","clientid":"c"}})",
        R"(["urldetectedmanual",{"clientid":"c","tabid":"1","weburl":"u"}])"}) {
    auto r = read_front_message_text(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    ASSERT_EQ(r->tag(), FrontMessageTag::UrlDetectedManual) << text;
    EXPECT_EQ(std::get<FrontMessage::UrlDetectedManual>(r->value), manual);
  }
  // Unknown keys are passed over at both levels: `id` and `more` beside the tag, `extra` inside
  // the data.
  auto skipped = read_front_message_text(
      R"({"id":1,"type":"authdata","data":{"clientid":"c","checkauth":true,"extra":[1,2]},"more":{}})");
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  EXPECT_EQ(std::get<FrontMessage::AuthDataRequest>(skipped->value),
            (FrontMessage::AuthDataRequest{"c", true}));
  // An empty data object is enough for this variant because `role` is optional. The `data` key
  // itself is still required, as the failure table below shows with the same tag.
  auto reg = read_front_message_text(R"({"type":"extensionregister","data":{}})");
  ASSERT_TRUE(reg.ok());
  EXPECT_FALSE(std::get<FrontMessage::ExtensionRegister>(reg->value).role);
}

// Positions are stripped here so the table can concentrate on which failure wins. A repeated key
// is reported even when the rest of the message is complete, and a sequence as data gives the same
// text whether it comes before or after the tag.
TEST(FrontMessageText, Failures) {
  struct Case {
    const char* input;
    std::string expected;
  } cases[] = {
      {R"({"type":"urldetected","data":{"clientid":"c"}})", "missing field `tabid`"},
      {R"({"type":"extensionregister"})", "missing field `data`"},
      {R"({"type":"extensionregister","data":null})",
       "invalid type: null, expected struct variant FrontMessage::ExtensionRegister"},
      {R"({"type":"urldetected","data":["c","t","w"]})",
       "invalid type: sequence, expected struct variant FrontMessage::UrlDetected"},
      {R"({"data":["c","t","w"],"type":"urldetected"})",
       "invalid type: sequence, expected struct variant FrontMessage::UrlDetected"},
      {R"({"data":{}})", "missing field `type`"},
      {R"({})", "missing field `type`"},
      {R"({"type":"authdata","type":"authdata","data":{}})", "duplicate field `type`"},
      {R"({"data":{},"data":{},"type":"authdata"})", "duplicate field `data`"},
      {R"({"type":"authdata","data":{"clientid":"c","checkauth":true},"type":"authdata"})",
       "duplicate field `type`"},
      {R"({"type":"bleauth","data":{}})",
       std::string("unknown variant `bleauth`, expected ") + kTags},
      {R"({"type":5,"data":{}})", "expected value"},
      {R"({"type":"authdata","data":{"clientid":"c","checkauth":"true"}})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"type":"urldetected","data":{"clientid":"c","tabid":12,"weburl":"w"}})",
       "invalid type: integer `12`, expected a string"},
      {R"(["urldetected"])", "invalid length 1, expected adjacently tagged enum FrontMessage"},
      {R"([])", "invalid length 0, expected adjacently tagged enum FrontMessage"},
      {R"(["authdata",{"clientid":"c","checkauth":true},1])", "trailing characters"},
      {R"("urldetected")",
       "invalid type: string \"urldetected\", expected adjacently tagged enum FrontMessage"},
      {R"({"type":"authdata","data":{"clientid":"c","checkauth":true}} x)", "trailing characters"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strip_position(message_error(c.input)), c.expected) << c.input;
  // When data comes first, its fields can be judged only once the tag is known. The missing field
  // is therefore placed at the outer closing brace: 24 characters up to the end of the data, then
  // 21 for the comma and tag, then the brace at 46.
  EXPECT_EQ(message_error(R"({"data":{"clientid":"c"},"type":"urldetected"})"),
            "missing field `tabid` at line 1 column 46");
  // With the tag first, the same failure is placed at the data's own closing brace: 29 characters
  // lead up to the data, which is 16 long, giving 45. The outer brace at 46 is not reached.
  EXPECT_EQ(message_error(R"({"type":"urldetected","data":{"clientid":"c"}})"),
            "missing field `tabid` at line 1 column 45");
}

// The steps of reading a message are called one at a time: a tag from text, then a variant's data
// from an in-memory value and from text, with the tag passed in by the caller.
TEST(FrontMessageText, Pieces) {
  auto tag = deserialize_front_message_tag(R"({"authdata":null})");
  ASSERT_TRUE(tag.ok());
  EXPECT_EQ(*tag, FrontMessageTag::AuthDataRequest);
  auto content = deserialize_front_message_content(
      FrontMessageTag::UrlDetected,
      nlohmann::json{{"clientid", "c"}, {"tabid", "t"}, {"weburl", "w"}});
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(content->tag(), FrontMessageTag::UrlDetected);
  auto variant =
      deserialize_front_message_variant(FrontMessageTag::ExtensionRegister, R"({"role":"x"})");
  ASSERT_TRUE(variant.ok());
  EXPECT_EQ(std::get<FrontMessage::ExtensionRegister>(variant->value).role,
            std::optional<std::string>("x"));
  // The message as a whole may be an array, but a variant's data may not, even where its one
  // element would fit `clientid`.
  auto held = read_current_tab_info_data(nlohmann::json::array({"c"}));
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(),
            "invalid type: sequence, expected struct variant FrontMessage::CurrentTabInfo");
}

// Names match by exact case, so `pass` and `readFirst` are refused. The expected lists are written
// in full because their order and spelling are part of the failure text.
TEST(RequestEnums, ModelAndPurposeNames) {
  const std::string models =
      "one of `PlatformId`, `EncryptionKeys`, `AppData`, `Pass`, `SharedPass`, `Directory`, `Ble`, "
      "`Settings`, `Auth`";
  const std::string purposes =
      "one of `add`, `bulkadd`, `update`, `delete`, `readbyid`, `readbyuid`, `readall`, "
      "`readfirst`, `readbyurl`, "
      "`readfirstthree`, `searchpass`, `urldetectedpass`";
  // An unknown name is placed at its closing quote: `"pass"` is six characters long, hence column
  // 6.
  EXPECT_EQ(deserialize_request_model(R"("pass")").error(),
            "unknown variant `pass`, expected " + models + " at line 1 column 6");
  EXPECT_EQ(*deserialize_request_model(R"({"Pass":null})"), RequestModel::Pass);
  EXPECT_EQ(deserialize_request_model(R"({"Pass":1})").error(),
            "invalid type: integer `1`, expected unit at line 1 column 9");
  // The map form allows one key. The failure is placed at the end of the first null, column 12,
  // and not at the comma in column 13 or at the second key.
  EXPECT_EQ(deserialize_request_model(R"({"Pass":null,"Ble":null})").error(),
            "expected value at line 1 column 12");
  EXPECT_EQ(deserialize_request_purpose(R"("readFirst")").error(),
            "unknown variant `readFirst`, expected " + purposes + " at line 1 column 11");
  // A number or null is neither a string nor a map, so this reader gives a plain "expected value"
  // at its first character. Empty input has no character to point at and gives column 0.
  EXPECT_EQ(deserialize_request_purpose("3").error(), "expected value at line 1 column 1");
  EXPECT_EQ(deserialize_request_purpose("null").error(), "expected value at line 1 column 1");
  EXPECT_EQ(deserialize_request_purpose("").error(),
            "EOF while parsing a value at line 1 column 0");
  // Whitespace around the text is accepted. The enumerator carries an underscore because `delete`
  // is a C++ keyword, while the JSON name does not.
  EXPECT_EQ(*deserialize_request_purpose(R"( "delete" )"), RequestPurpose::delete_);
  EXPECT_EQ(*deserialize_request_model(R"("SharedPass")"), RequestModel::SharedPass);
  EXPECT_EQ(*deserialize_request_purpose(R"("readfirstthree")"), RequestPurpose::readfirstthree);
}

TEST(JsonRequestText, Forms) {
  // `data` must be present but may be null, which is kept as a JSON null. Leaving the key out is
  // the failure in the first case of the table below.
  auto nulldata =
      deserialize_json_request(R"({"purpose":"readfirst","model":"AppData","data":null})");
  ASSERT_TRUE(nulldata.ok()) << nulldata.error();
  EXPECT_EQ(nulldata->purpose, RequestPurpose::readfirst);
  EXPECT_TRUE(nulldata->data.is_null());
  auto array = deserialize_json_request(R"(["readfirst","AppData",{}])");
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->data, nlohmann::json::object());
  auto wrapped = deserialize_json_request(
      R"({"purpose":{"readall":null},"model":"Directory","data":{},"x":[{}]})");
  ASSERT_TRUE(wrapped.ok());
  EXPECT_EQ(wrapped->purpose, RequestPurpose::readall);
  EXPECT_EQ(wrapped->model, RequestModel::Directory);
  // These cases keep their positions. A duplicate is placed at the closing quote of the second
  // key: `{"purpose":"add",` takes 17 characters and `"purpose"` nine more, giving 26. A surplus
  // array element is placed where it starts, and a short array at its closing bracket.
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"({"purpose":"readfirst","model":"AppData"})", "missing field `data` at line 1 column 41"},
      {R"({"purpose":"add","purpose":"add","model":"Pass","data":{}})",
       "duplicate field `purpose` at line 1 column 26"},
      {R"(["readfirst","AppData"])",
       "invalid length 2, expected struct JsonRequest with 3 elements at line 1 column 23"},
      {R"(["readfirst","AppData",{},1])", "trailing characters at line 1 column 27"},
      {R"({"purpose":"add","model":"Pass","data":{}} {})",
       "trailing characters at line 1 column 44"},
      {R"(7)", "invalid type: integer `7`, expected struct JsonRequest at line 1 column 1"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto r = deserialize_json_request(c.input);
    ASSERT_FALSE(r.ok()) << c.input;
    EXPECT_EQ(r.error(), c.expected) << c.input;
  }
  // Comparing the find result with 0 checks that the error begins with this text, and leaves the
  // rest of the list and the position open.
  auto appdata = deserialize_json_request(R"({"purpose":"add","model":"appdata","data":{}})");
  ASSERT_FALSE(appdata.ok());
  EXPECT_EQ(appdata.error().find("unknown variant `appdata`, expected one of `PlatformId`"), 0u);
}

TEST(AuthResponseText, ReadsAndFails) {
  auto r = deserialize_auth_response(R"({"authsuccess":true,"commandpurpose":"ENROLL"})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (AuthResponse{true, {}, "ENROLL", {}}));
  // The array form has no keys to leave out, so the two optional members are written as null to
  // hold their places. It must equal the record read from the object that omits them.
  auto a = deserialize_auth_response(R"([true,null,"ENROLL",null])");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, *r);
  // This entry point puts its own prefix before the reader's message and keeps the position at the
  // end unchanged.
  auto missing = parse_payload(R"({"authsuccess":true})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      missing.error().display(),
      "Internal error: Failed to parse JSON: missing field `commandpurpose` at line 1 column 20");
  auto trailing = parse_payload(R"({"authsuccess":true,"commandpurpose":"x"}x)");
  ASSERT_FALSE(trailing.ok());
  EXPECT_EQ(trailing.error().display(),
            "Internal error: Failed to parse JSON: trailing characters at line 1 column 42");
}

}  // namespace
}  // namespace vx
