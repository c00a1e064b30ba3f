// The page bridge's wire forms: what a page's message asks for, and the
// answer text it gets back, at any nesting depth.
#include "platform/shell/linux/bridge_message.hpp"

#include <gtest/gtest.h>

#include "base/errors/json_text.hpp"

namespace vx::shell::linux_shell {
namespace {

using nlohmann::json;

// Messages go through read_bridge_message as text, and the variant that comes back is flattened to
// one string per case. Answers go through bridge_answer_text and are compared with text made
// another way. The depth tests rely on the helpers here, which build and measure nesting with
// loops and pointers. Their own stack use therefore stays flat, and a stack overflow would point
// at the bridge.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Depth of the first-element chain, walked without recursion.
std::size_t chain_depth(const json& v) {
  std::size_t depth = 0;
  const json* at = &v;
  while (at->is_array()) {
    ++depth;
    // An empty array counts as a level but has no element to step into: `[[]]` gives 2.
    if (at->empty()) break;
    at = &(*at)[0];
  }
  return depth;
}

// A value nested `depth` arrays deep, built without recursion.
json deep_value(std::size_t depth) {
  json root = json::array();
  json* at = &root;
  // The root is already level one, so the loop adds depth - 1 levels: 3 gives `[[[]]]`. A depth of
  // 0 still gives one array.
  for (std::size_t i = 1; i < depth; ++i) {
    at->push_back(json::array());
    // The pointer stays good because the parent array gets no further element that could move this
    // one.
    at = &at->back();
  }
  return root;
}

TEST(BridgeMessage, ReadsInvokeAndEmitAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::string expected;  // "invoke <cmd> <args>", "emit <event> <payload>" or the refusal
  };
  // A missing `args` becomes an empty object, while an explicit null is refused. An emit is more
  // lenient: a payload that is missing or not a string becomes empty text.
  const std::vector<Case> cases = {
      {R"({"kind":"invoke","cmd":"getsettings","args":{"id":1}})",
       R"(invoke getsettings {"id":1})"},
      {R"({"kind":"invoke","cmd":"getsettings"})", "invoke getsettings {}"},
      {R"({"kind":"emit","event":"app-close","payload":"bye"})", "emit app-close bye"},
      {R"({"kind":"emit","event":"app-close"})", "emit app-close "},
      {R"({"kind":"emit","event":"app-close","payload":7})", "emit app-close "},
      {R"({"kind":"emit","event":"bad name","payload":""})", "invalid event name"},
      {R"({"kind":"emit","event":5})", "invalid event name"},
      {R"({"kind":"invoke","cmd":"echo","args":[1,2]})",
       "invalid args for command `echo`: the arguments must be an object"},
      {R"({"kind":"invoke","cmd":"echo","args":null})",
       "invalid args for command `echo`: the arguments must be an object"},
      {R"({"kind":"invoke","args":{}})", "invalid bridge message"},
      {R"({"kind":"call","cmd":"x"})", "invalid bridge message"},
      {R"({"cmd":"x"})", "invalid bridge message"},
      {R"(["invoke","x"])", "invalid bridge message"},
      {"not json", "invalid bridge message"},
      {"", "invalid bridge message"},
  };
  for (const auto& c : cases) {
    auto read = read_bridge_message(c.text);
    // No expected text is empty, so a result that matches none of the three alternatives fails the
    // comparison.
    std::string got;
    if (auto* i = std::get_if<BridgeInvoke>(&read))
      got = "invoke " + i->command + " " + i->args.dump();
    if (auto* e = std::get_if<BridgeEmit>(&read)) got = "emit " + e->event + " " + e->payload;
    if (auto* r = std::get_if<BridgeRefusal>(&read)) got = r->text;
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// The command's own argument check bounds the depth; the bridge must hand
// the arguments on without walking them (a copy recurses once per level).
TEST(BridgeMessage, DeeplyNestedArgumentsAreHandedOnWhole) {
  const std::size_t depth = 8000;
  auto read = read_bridge_message(R"({"kind":"invoke","cmd":"x","args":{"a":)" +
                                  nested_arrays(depth) + "}}");
  auto* call = std::get_if<BridgeInvoke>(&read);
  ASSERT_NE(call, nullptr);
  // Indexing gives a reference, so the arrays are measured in place without a deep copy.
  EXPECT_EQ(chain_depth(call->args["a"]), depth);
}

TEST(BridgeAnswer, IsTheCompactTextOfTheAnswer) {
  const std::vector<json> values = {
      nullptr,
      true,
      -12,
      18446744073709551615ull,
      0.1,
      1e300,
      "plain",
      "quote \" backslash \\ newline \n tab \t control \x01 \xe2\x9c\x93",
      "broken \xff utf-8",
      json::array(),
      json::object(),
      json{{"b", 1}, {"a", json::array({1, "x", json::object({{"k", nullptr}})})}},
      json::array({json::array({json::array()}), json::object({{"", ""}})}),
  };
  for (bool ok : {true, false}) {
    for (const auto& v : values) {
      // The failure text uses the replacing error handler, because a plain dump throws on the
      // value with broken UTF-8.
      EXPECT_EQ(bridge_answer_text(ok, v), vx::compact_json(json{{"ok", ok}, {"value", v}}))
          << v.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
}

TEST(BridgeAnswer, AnAnswerOfAnyDepthIsWritten) {
  // The expected answer is joined as plain text, so no second JSON writer has to cope with 100000
  // levels.
  const std::size_t depth = 100000;
  EXPECT_EQ(bridge_answer_text(true, deep_value(depth)),
            "{\"ok\":true,\"value\":" + nested_arrays(depth) + "}");
}

}  // namespace
}  // namespace vx::shell::linux_shell
