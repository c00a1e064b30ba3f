// The log record the pages send through `loggerfront`.
#include "records/structs/log_message.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace vx {
namespace {

using nlohmann::json;

// Builds the valid record that the tests then alter, holding the six required fields and leaving
// out the optional `object` and `timestamp`. Each call returns a new value, so a change made for
// one case cannot reach the next. The tests read it in object form, try the array form beside it,
// and finish with the command wrapper and the two sets of level names.
json page_line() {
  return json{{"message", "m"}, {"level", "Warning"}, {"file", "f.ts"},
              {"lineno", 3},    {"is_prod", true},    {"is_console", false}};
}

TEST(LogMessageReader, AcceptsObjectAndArrayForms) {
  auto r = log_message_from_value(page_line());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->level, LogLevel::Warning);
  EXPECT_EQ(r->lineno, 3u);
  EXPECT_TRUE(r->is_prod);
  EXPECT_FALSE(r->object || r->timestamp);
  json as_object = page_line();
  // The nested braces build a one-key object, the map form of an enumeration name. The extra key
  // below must be ignored.
  as_object["level"] = {{"Warning", nullptr}};
  as_object["extra"] = 1;
  ASSERT_TRUE(log_message_from_value(as_object).ok());
  auto array = log_message_from_value(
      json::parse(R"(["m","Error",{"a":1},"2026-04-02T10:00:00Z","f",0,false,true])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->level, LogLevel::Error);
  EXPECT_EQ(*array->object, (json{{"a", 1}}));
  ASSERT_TRUE(array->timestamp);
  // The time is read as UTC: the day starts at 1775088000 and ten hours add 36000, giving
  // 1775124000.
  EXPECT_EQ(array->timestamp->utc.unix_seconds, 1775124000);
}

// A negative integer is a wrong value while a fraction is a wrong type, so the two `lineno` texts
// differ. These failures come from an in-memory value and carry no position.
TEST(LogMessageReader, Rejections) {
  struct Case {
    std::function<void(json&)> change;
    const char* expected;
  } cases[] = {
      {[](json& j) { j["level"] = "warning"; },
       "unknown variant `warning`, expected one of `Info`, `Error`, `Warning`, `Success`, `Debug`, "
       "`Trace`"},
      {[](json& j) { j.erase("is_console"); }, "missing field `is_console`"},
      {[](json& j) { j["lineno"] = -1; }, "invalid value: integer `-1`, expected u32"},
      {[](json& j) { j["lineno"] = 1.5; }, "invalid type: floating point `1.5`, expected u32"},
      {[](json& j) { j["timestamp"] = "yesterday"; }, "input contains invalid characters"},
      {[](json& j) { j["level"] = json::object(); },
       "invalid value: map, expected map with a single key"},
      {[](json& j) { j["level"] = 2; }, "invalid type: integer `2`, expected string or map"},
      {[](json& j) {
         // Replaces the whole record with an array one element short; the shortfall is reported
         // with the record's name and size.
         j = json::array({"m", "Info", nullptr, nullptr, "f", 1, true});
       },
       "invalid length 7, expected struct LogMessage with 8 elements"},
      {[](json& j) {
         // Here the first eight elements are valid and the ninth is surplus, which has its own
         // wording.
         j = json::array({"m", "Info", nullptr, nullptr, "f", 1, true, false, 9});
       },
       "invalid length 9, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    json j = page_line();
    c.change(j);
    auto r = log_message_from_value(j);
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
  // The record is looked up under `options`, so an empty argument object fails before any field is
  // read.
  auto missing = log_message_from_command(json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `options` for command `loggerfront`: command loggerfront missing "
            "required key options");
  // The written name is lower case and the JSON name is not. They are not interchangeable, since
  // the reader above refuses `warning`.
  EXPECT_EQ(log_level_written_name(LogLevel::Success), "success");
  EXPECT_EQ(log_level_json_name(LogLevel::Trace), "Trace");
}

}  // namespace
}  // namespace vx
