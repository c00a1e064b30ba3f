// Reading page command arguments of any kind from the call's arguments.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/json_forms/forms.hpp"

namespace vx {
namespace {

using forms::arg_from_command;
using nlohmann::json;

// Looks up one named argument in a command's arguments and reads it as the type the caller asks
// for. A failure comes back as text that names the argument and the command before giving the
// reason. The first test goes through the supported kinds and their messages, and the second
// checks that extremely nested input ends in an error and not in runaway recursion.
TEST(CommandArgs, KindsAndTexts) {
  // The braces decide the JSON kind: list becomes an array of two strings, while the pair inside
  // blob makes an object. flag holds the string "true" so that reading it as a boolean has to
  // fail.
  const json args = {{"mobileno", "555"},  {"start", true},      {"count", 7},
                     {"token", nullptr},   {"list", {"a", "b"}}, {"one", "a"},
                     {"blob", {{"x", 1}}}, {"flag", "true"}};
  EXPECT_EQ(*arg_from_command<std::string>(args, "getcredentials", "mobileno"), "555");
  EXPECT_TRUE(*arg_from_command<bool>(args, "toggleautostart", "start"));
  EXPECT_EQ(*arg_from_command<std::int32_t>(args, "x", "count"), 7);
  EXPECT_EQ(*arg_from_command<json>(args, "x", "blob"), (json{{"x", 1}}));
  EXPECT_EQ(*arg_from_command<std::vector<std::string>>(args, "x", "list"),
            (std::vector<std::string>{"a", "b"}));
  // Optional: null and absence are both none.
  EXPECT_FALSE(
      arg_from_command<std::optional<std::string>>(args, "performnetworkoperation", "token")
          ->has_value());
  EXPECT_FALSE(
      arg_from_command<std::optional<std::string>>(args, "performnetworkoperation", "nothere")
          ->has_value());

  // A null token is an error for a plain string, though it meant "none" for the optional above.
  // Arguments that are an array and not an object count as lacking the key.
  struct Case {
    std::string got;
    const char* expected;
  } cases[] = {
      {arg_from_command<std::string>(args, "performnetworkoperation", "extensionId").error(),
       "invalid args `extensionId` for command `performnetworkoperation`: command "
       "performnetworkoperation missing "
       "required key extensionId"},
      {arg_from_command<bool>(args, "toggleautostart", "flag").error(),
       "invalid args `flag` for command `toggleautostart`: invalid type: string \"true\", expected "
       "a boolean"},
      {arg_from_command<std::vector<std::string>>(args, "addsharetempcredentials", "one").error(),
       "invalid args `one` for command `addsharetempcredentials`: invalid type: string \"a\", "
       "expected a sequence"},
      {arg_from_command<std::string>(args, "x", "token").error(),
       "invalid args `token` for command `x`: invalid type: null, expected a string"},
      {arg_from_command<std::string>(json::array(), "x", "k").error(),
       "invalid args `k` for command `x`: command x missing required key k"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(CommandArgs, DeepValuesAreRefusedNotRecursed) {
  nlohmann::json deep = nlohmann::json::array();
  // Each round wraps the value so far in a new one-element array. Moving it avoids copying the
  // whole tree every time.
  for (int i = 0; i < 100000; ++i) deep = nlohmann::json::array({std::move(deep)});
  // Moved again, because copying a nlohmann::json value recurses once per level, which at this
  // depth could exhaust the stack before the reader is even called.
  nlohmann::json args = {{"blob", std::move(deep)}};
  auto r = forms::arg_from_command<nlohmann::json>(args, "set_utility_state", "blob");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "invalid args `blob` for command `set_utility_state`: recursion limit exceeded");
  // 126 wraps around the innermost array give 127 nested arrays, which must still be accepted.
  // This keeps the limit from being set too low.
  nlohmann::json shallow = nlohmann::json::array();
  for (int i = 0; i < 126; ++i) shallow = nlohmann::json::array({std::move(shallow)});
  EXPECT_TRUE(
      forms::arg_from_command<nlohmann::json>(nlohmann::json{{"blob", shallow}}, "c", "blob").ok());
}

}  // namespace
}  // namespace vx
