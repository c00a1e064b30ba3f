// Frames the program sends to the extension, and the browser profile files
// the extension detector reads.
#include <gtest/gtest.h>

#include "records/structs/browser_profile.hpp"
#include "records/structs/extension_frames.hpp"

namespace vx {
namespace {

// Checks the exact text of frames sent to the extension, and how browser profile files are read:
// preferences, manifests and the add-on list. The readers work on text, so their errors end in a
// line and column. strip_position cuts that ending off so the tables can compare the reason alone,
// and it returns the text whole when there is no such ending.
std::string strip_position(std::string text) { return text.substr(0, text.find(" at line ")); }

TEST(ExtensionFrames, CompactWithSortedKeys) {
  const std::string id_frame = client_id_frame("Ab3xY9");
  EXPECT_EQ(id_frame, R"({"data":{"id":"Ab3xY9"},"type":"client_id"})");
  // The length confirms that nothing, such as a line break, is added around the JSON.
  EXPECT_EQ(id_frame.size(), 43u);
  // The caller's text stays a string, even when it holds JSON.
  EXPECT_EQ(init_autofill_frame(R"({"u":"x"})"),
            R"({"data":{"info":"{\"u\":\"x\"}"},"type":"initautofill"})");
  EXPECT_EQ(url_detected_manual_frame("c1"),
            R"({"data":{"clientid":"c1"},"type":"urldetectedmanual"})");
  EXPECT_EQ(current_tab_request_frame("c2"),
            R"({"data":{"clientid":"c2"},"type":"currenttabrequest"})");
}

TEST(ChromePreferencesText, ReadsAndFails) {
  // Absent members leave the settings empty, but an explicit null is refused. An array is read by
  // position and may be shorter than the struct, so [] is accepted, while a second element counts
  // as trailing characters. A byte order mark is not skipped and fails as "expected value".
  struct Case {
    const char* text;
    bool ok;
    // The number of entries expected under settings. The contents of an entry are not checked, so
    // 5 counts as well as an object, and a repeated key counts once.
    std::size_t settings = 0;
    const char* error = "";
  } cases[] = {
      {"{}", true},
      {R"({"extensions":{}})", true},
      {R"({"extensions":{"settings":{}}})", true},
      {R"({"extensions":{"settings":{"abc":5}}})", true, 1},
      {R"({"extensions":{"settings":{"a":1,"a":{"manifest":{}}}}})", true, 1},
      {R"({"browser":{"x":[1,2,{"y":null}]},"profile":{"name":"P"},"extensions":{"ui":1,"settings":{"a":{},"b":{}}}})",
       true, 2},
      {"[]", true},
      {R"([{"settings":{"q":1}}])", true, 1},
      {"\n {} \r\n\t", true},
      {R"({"extensions":null})", false, 0, "invalid type: null, expected struct ChromeExtensions"},
      {R"({"extensions":{"settings":null}})", false, 0, "invalid type: null, expected a map"},
      {R"({"extensions":{"settings":[]}})", false, 0, "invalid type: sequence, expected a map"},
      {R"({"extensions":{},"extensions":{}})", false, 0, "duplicate field `extensions`"},
      {R"({"extensions":{}} {})", false, 0, "trailing characters"},
      {"\xEF\xBB\xBF{}", false, 0, "expected value"},
      {R"([{},{}])", false, 0, "trailing characters"},
      {R"("x")", false, 0, "invalid type: string \"x\", expected struct ChromePreferences"},
      {R"({"extensions":{"settings":{"a":})", false, 0, "expected value"},
  };
  for (const auto& c : cases) {
    auto r = read_chrome_preferences(c.text);
    // The error is asked for only when there is one, since this message expression must also hold
    // for a successful read.
    ASSERT_EQ(r.ok(), c.ok) << c.text << (r.ok() ? "" : ": " + r.error());
    if (c.ok) {
      EXPECT_EQ(r->extensions.value.settings.value.value.size(), c.settings) << c.text;
    } else {
      EXPECT_EQ(strip_position(r.error()), c.error) << c.text;
      EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
    }
  }
  // Settings is a map, so a repeated key is allowed and the last value wins: 2 replaces 1. A
  // repeated struct member such as extensions is an error instead.
  auto last = read_chrome_preferences(R"({"extensions":{"settings":{"a":1,"a":2}}})");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->extensions.value.settings.value.value["a"], 2);
}

TEST(ExtensionManifestText, ReadsAndFails) {
  // Members may be absent or null in an object, yet the array form needs all three elements,
  // unlike the preferences above. manifest_version covers 0 to 4294967295; one more is out of
  // range, and 3.0 is refused for being a floating point number.
  struct Case {
    const char* text;
    bool ok;
    // An empty pair of braces stands for a manifest in which no member has a value. Failing rows
    // carry it merely as filler, because expected is compared after a successful read.
    ExtensionManifest expected{};
    const char* error = "";
  } cases[] = {
      {R"({"name":"x","version":"1.0","manifest_version":3})", true, {"x", "1.0", 3u}},
      {R"({"name":null})", true, {}},
      {R"({"manifest_version":4294967295,"other":[{}]})", true, {{}, {}, 4294967295u}},
      {"{\"name\":\"x\"}\n\n", true, {"x", {}, {}}},
      {R"(["x","1",2])", true, {"x", "1", 2u}},
      {R"(["x","1"])",
       false,
       {},
       "invalid length 2, expected struct ExtensionManifest with 3 elements"},
      {R"({"manifest_version":3.0})",
       false,
       {},
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"manifest_version":-1})", false, {}, "invalid value: integer `-1`, expected u32"},
      {R"({"manifest_version":4294967296})",
       false,
       {},
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"manifest_version":"3"})", false, {}, "invalid type: string \"3\", expected u32"},
      {R"({"name":7})", false, {}, "invalid type: integer `7`, expected a string"},
      {R"({"name":"a","name":"b"})", false, {}, "duplicate field `name`"},
      {R"({"name":"a"}{"name":"b"})", false, {}, "trailing characters"},
      {"not json", false, {}, "expected ident"},
  };
  for (const auto& c : cases) {
    auto r = read_extension_manifest(c.text);
    ASSERT_EQ(r.ok(), c.ok) << c.text << (r.ok() ? "" : ": " + r.error());
    if (c.ok) {
      EXPECT_EQ(*r, c.expected) << c.text;
    } else {
      EXPECT_EQ(strip_position(r.error()), c.error) << c.text;
    }
  }
}

TEST(FirefoxListText, AnyValueButWellFormed) {
  // This reader checks syntax and not shape, so null or a number under addons passes. Whoever uses
  // the value has to check its structure.
  for (const char* text : {"[]", "null", R"({"addons":5})", R"({"addons":[{"defaultLocale":{}}]})"})
    EXPECT_TRUE(read_json_value(text).ok()) << text;
  // The text ends right after a colon, as in a half-written file, and must give an error rather
  // than a partial value.
  auto truncated = read_json_value(R"({"addons":[{"defaultLocale":)");
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(strip_position(truncated.error()), "EOF while parsing a value");
}

}  // namespace
}  // namespace vx
