// Text readers: positions, syntax failures, duplicates, trailing text and
// the nesting limit.
#include <gtest/gtest.h>

#include <string>

#include "records/json_forms/forms.hpp"
#include "records/structs/credentials.hpp"
#include "records/structs/json_request.hpp"

namespace vx {
namespace {

// Most of the tests here go through one small record of two required strings, which keeps the
// columns easy to count by hand. This helper returns the failure text with its position, or an
// empty string after flagging an input that unexpectedly reads. The remaining tests read arbitrary
// JSON values or requests, to reach the nesting limit and number handling. Readers from text and
// from in-memory values share records but not their treatment of repeated keys, which the last
// test sets side by side.
std::string edit_delete_error(std::string_view text) {
  auto r = decrypted_edit_delete_credentials_api_from_json(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : r.error();
}

TEST(TextReader, RecordFailuresWithPositions) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"(["ok"])",
       "invalid length 1, expected struct DecryptedEditDeleteCredentialsApi with 2 elements at "
       "line 1 column 6"},
      {R"([])",
       "invalid length 0, expected struct DecryptedEditDeleteCredentialsApi with 2 elements at "
       "line 1 column 2"},
      {R"(["ok","done","x"])", "trailing characters at line 1 column 14"},
      {R"(["ok","done",])", "trailing comma at line 1 column 14"},
      {R"({"message":"done"})", "missing field `status` at line 1 column 18"},
      {R"({"status":"a","status":"b","message":"m"})",
       "duplicate field `status` at line 1 column 22"},
      {R"({"status":null,"message":"m"})",
       "invalid type: null, expected a string at line 1 column 14"},
      {R"({"Status":"ok","message":"m"})", "missing field `status` at line 1 column 29"},
      {R"({"status":"ok","message":"done"} x)", "trailing characters at line 1 column 34"},
      {R"({"status":"ok","message":"done"}{})", "trailing characters at line 1 column 33"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {R"(5)",
       "invalid type: integer `5`, expected struct DecryptedEditDeleteCredentialsApi at line 1 "
       "column 1"},
      {R"("x")",
       "invalid type: string \"x\", expected struct DecryptedEditDeleteCredentialsApi at line 1 "
       "column 3"},
      {"{\n  \"a\": 1,\n  \"status\": 5\n}",
       "invalid type: integer `5`, expected a string at line 3 column 13"},
      {R"({"status":"ok" "message":"m"})", "expected `,` or `}` at line 1 column 16"},
      {R"({"status" "ok"})", "expected `:` at line 1 column 11"},
      {R"({"status":"ok",})", "trailing comma at line 1 column 16"},
      {R"({status:"ok"})", "key must be a string at line 1 column 2"},
      {R"({"status":"o\qk"})", "invalid escape at line 1 column 14"},
      {R"({"status":"ok)", "EOF while parsing a string at line 1 column 13"},
      {R"({"status":"ok")", "EOF while parsing an object at line 1 column 14"},
      {R"({"x":01,"status":"a","message":"b"})", "invalid number at line 1 column 7"},
      {R"({"x":tru,"status":"a","message":"b"})", "expected ident at line 1 column 9"},
      {R"({"x":[1,],"status":"a","message":"b"})", "expected value at line 1 column 9"},
      {"{\"status\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_delete_error(c.input), c.expected) << c.input;
}

// Besides the two forms, this covers key order, a skipped nested value and whitespace on both
// sides. The last input spells the `a` of the key as an escape, so keys must be unescaped before
// they are matched.
TEST(TextReader, ObjectAndArrayFormsAgree) {
  const DecryptedEditDeleteCredentialsApi want{"ok", "done"};
  for (const char* text : {R"({"status":"ok","message":"done"})", R"(["ok","done"])",
                           R"({"message":"done","status":"ok","extra":{"a":[1,2]}})",
                           " \t\r\n{\"status\" : \"ok\" , \"message\" : \"done\"}\n ",
                           R"({"st\u0061tus":"ok","message":"done"})"}) {
    auto r = decrypted_edit_delete_credentials_api_from_json(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(*r, want);
  }
}

// The two surrogate escapes join into one character: 0x10000 + 0x3D * 0x400 + 0x200 is 0x1F600,
// four bytes in UTF-8. The literal is split because a raw string would keep `\xC3` as four plain
// characters, not one byte.
TEST(TextReader, EscapesAndUnicode) {
  auto r = decrypted_edit_delete_credentials_api_from_json(
      R"({"status":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","message":"caf)"
      "\xC3\xA9"
      R"("})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(r->message, "caf\xC3\xA9");
  // The second half of a pair on its own is refused at its last hex digit: the string opens at
  // column 11 and the escape fills 12 to 17.
  EXPECT_EQ(edit_delete_error(R"({"status":"\ude00"})"),
            "lone leading surrogate in hex escape at line 1 column 17");
  EXPECT_EQ(edit_delete_error("{\"status\":\"\xFF\"}"),
            "invalid unicode code point at line 1 column 12");
}

// A sealed text of megabytes between escapes, and the failures after a long
// plain stretch still at their own column.
TEST(TextReader, LongPlainStretchesKeepTheRulesAround) {
  const std::string run(70000, 'A');
  auto r = decrypted_edit_delete_credentials_api_from_json(
      "{\"status\":\"" + run + "\\\"" + run + "\\u00e9" + run + "\xC3\xA9\",\"message\":\"" + run + "\"}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, run + "\"" + run + "\xC3\xA9" + run + "\xC3\xA9");
  EXPECT_EQ(r->message, run);
  // The string's opening quote is at column 11, so the character after 70000 plain ones is at
  // 70012. Input that simply stops is placed at its last character, 70011.
  const std::string column = std::to_string(11 + run.size() + 1);
  EXPECT_EQ(edit_delete_error("{\"status\":\"" + run + "\x01\"}"),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                column);
  EXPECT_EQ(edit_delete_error("{\"status\":\"" + run + "\xFF\"}"),
            "invalid unicode code point at line 1 column " + column);
  EXPECT_EQ(edit_delete_error("{\"status\":\"" + run),
            "EOF while parsing a string at line 1 column " + std::to_string(11 + run.size()));
}

TEST(TextReader, NestingLimit) {
  // 127 levels read; the 128th is refused where it opens.
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(forms::read_text<nlohmann::json>(ok).ok());
  std::string deep = std::string(128, '[') + std::string(128, ']');
  auto r = forms::read_text<nlohmann::json>(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 128");
  // Far deeper input fails the same way instead of exhausting the stack.
  std::string hostile = R"({"purpose":"add","model":"Pass","data":)" + std::string(200000, '[');
  // The brackets are not the whole input here, so the search covers the failure text up to the
  // column number and leaves the number open. The array form below must hit the same limit.
  auto request = deserialize_json_request(hostile);
  ASSERT_FALSE(request.ok());
  EXPECT_NE(request.error().find("recursion limit exceeded at line 1 column"), std::string::npos);
  auto message = deserialize_json_request(R"(["add","Pass",)" + std::string(200000, '['));
  ASSERT_FALSE(message.ok());
  EXPECT_NE(message.error().find("recursion limit exceeded"), std::string::npos);
}

// The value of an unknown key is passed over without being built, and 5000 levels are accepted
// where a value that is kept stops at 128. Such a value must not cost a stack frame per level.
TEST(TextReader, SkippedValuesHaveNoDepthLimit) {
  std::string deep = std::string(5000, '[') + std::string(5000, ']');
  std::string text = R"({"status":"ok","skip":)" + deep + R"(,"message":"m"})";
  auto r = decrypted_edit_delete_credentials_api_from_json(text);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->message, "m");
  std::string unterminated = R"({"status":"ok","skip":)" + std::string(5000, '[');
  auto bad = decrypted_edit_delete_credentials_api_from_json(unterminated);
  ASSERT_FALSE(bad.ok());
  // `{"status":"ok","skip":` is 22 characters, and 5000 brackets bring the end of input to column
  // 5022.
  EXPECT_EQ(bad.error(), "EOF while parsing a list at line 1 column 5022");
}

// An arbitrary value has no fields to check, so the second `a` replaces the first. The value of
// `d` is the largest unsigned 64-bit number, which a signed or floating reading would not keep
// exactly.
TEST(TextReader, AnyValueKeepsNumbersAndLastRepeatedKey) {
  auto r = forms::read_text<nlohmann::json>(
      R"({"a":1,"a":2,"b":-3,"c":2.5,"d":18446744073709551615,"e":[true,null]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["a"], 2);
  EXPECT_TRUE((*r)["b"].is_number_integer());
  EXPECT_TRUE((*r)["c"].is_number_float());
  EXPECT_EQ((*r)["d"].get<std::uint64_t>(), UINT64_MAX);
  // The number is well formed but exceeds what a double can hold, about 1.8e308. It is refused
  // instead of becoming infinity.
  EXPECT_EQ(forms::read_text<nlohmann::json>("1e400").error(),
            "number out of range at line 1 column 5");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(TextReader, RepeatedKeysTextVersusValue) {
  // Read as text, a repeated field fails at its second occurrence; a repeated
  // key of no field is skipped each time.
  auto dup = decrypted_edit_delete_credentials_api_from_json(
      R"({"status":"a","message":"m","status":"b"})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate field `status` at line 1 column 36");
  auto skipped = decrypted_edit_delete_credentials_api_from_json(
      R"({"x":1,"status":"a","x":[2],"message":"m"})");
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  // Turned into an in-memory value first (command arguments), the last one wins.
  auto value = forms::read_value<DecryptedEditDeleteCredentialsApi>(
      nlohmann::json::parse(R"({"status":"a","message":"m","status":"b"})"));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->status, "b");
}

}  // namespace
}  // namespace vx
