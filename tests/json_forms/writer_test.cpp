// Writers: compact text, escaping, and invalid UTF-8 that never throws.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/errors/json_text.hpp"
#include "records/json_forms/forms.hpp"
#include "records/structs/app_state.hpp"
#include "records/structs/db_rows_json.hpp"

namespace vx {
namespace {

TEST(Writer, EscapesStrings) {
  struct Case {
    // A std::string with an explicit length, because a plain C string would end at the embedded
    // NUL.
    std::string input;
    const char* written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    forms::append_json_string(out, c.input);
    EXPECT_EQ(out, c.written);
  }
}

// Long plain stretches between characters that are escaped or replaced:
// each character keeps its own rule wherever it stands.
TEST(Writer, LongPlainStretchesKeepTheRulesAround) {
  // One run is far longer than the special characters between the runs, so a writer that copies
  // plain text in bulk must still stop at each of them. C3 A9 passes while the FF right after it
  // is replaced.
  const std::string run(70000, 'A');
  const std::string input = run + "\"" + run + "\n\x01" + run + "\xC3\xA9\xFF" + run + "\\";
  const std::string written =
      "\"" + run + "\\\"" + run + "\\n\\u0001" + run + "\xC3\xA9\xEF\xBF\xBD" + run + "\\\\\"";
  std::string out;
  forms::append_json_string(out, input);
  EXPECT_EQ(out, written);
}

TEST(Writer, InvalidUtf8NeverThrows) {
  UtilityState state;
  state.phone = "12\xFF";
  // C3 starts a two-byte character that never ends, so one U+FFFD replaces it.
  state.chromeSessionPasses = nlohmann::json::array({std::string("x\xC3")});
  state.personalInfo = nlohmann::json{{"k\xFE", 1}};
  std::string text;
  ASSERT_NO_THROW(text = serialize_utility_state(state));
  EXPECT_NE(text.find("\"phone\":\"12\xEF\xBF\xBD\""), std::string::npos);
  EXPECT_NE(text.find("\"chromeSessionPasses\":[\"x\xEF\xBF\xBD\"]"), std::string::npos);
  EXPECT_NE(text.find("\"personalInfo\":{\"k\xEF\xBF\xBD\":1}"), std::string::npos);
  // The searches above see only fragments; this parses the whole text.
  EXPECT_TRUE(nlohmann::json::accept(text));

  Pass row{1, "u\xFF", "n", "", false, "d", "t", "p"};
  nlohmann::json value = pass_row_to_value(row);
  // dump() throws on invalid UTF-8 by default, so the bad byte must already be replaced inside the
  // value.
  ASSERT_NO_THROW((void)value.dump());
  EXPECT_EQ(compact_json(value),
            "{\"data\":\"d\",\"id\":1,\"name\":\"n\",\"onlyble\":false,\"passperiod\":\"p\","
            "\"passtype\":\"t\","
            "\"uid\":\"u\xEF\xBF\xBD\",\"url\":\"\"}");
}

TEST(Writer, AnyValueIsCompactWithSortedKeys) {
  // Pairs that start with a string make an object, the number list an array. 2.0 and -0.0 must
  // keep their fraction and sign.
  nlohmann::json v = {{"z", 1}, {"a", {1.5, 2.0, -0.0, 1e20, nullptr}}, {"m", "x"}};
  EXPECT_EQ(forms::json_value_text(v), R"({"a":[1.5,2.0,-0.0,1e20,null],"m":"x","z":1})");
}

}  // namespace
}  // namespace vx
