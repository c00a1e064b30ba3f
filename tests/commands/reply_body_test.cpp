// A back-end reply body becomes the answer's value only when it is JSON that
// the answer writer can write; a body nested past the readers' limit is null.
#include "commands/general/reply_body.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/errors/json_text.hpp"

namespace vx::commands {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReplyBody, DeepOrBrokenBodiesAreNull) {
  struct Case {
    std::string body;
    bool kept;
  } cases[] = {
      {R"({"status":true,"data":[1,{"a":null}]})", true},
      {nested(127), true},
      {nested(128), false},
      {nested(100000), false},
      {"{\"data\":" + nested(100000) + "}", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    nlohmann::json v = reply_body_value(c.body);
    if (c.kept) {
      EXPECT_EQ(v, nlohmann::json::parse(c.body)) << c.body.substr(0, 40);
    } else {
      EXPECT_TRUE(v.is_null()) << c.body.substr(0, 40);
    }
    // Whatever comes back, the answer writer can write it.
    EXPECT_FALSE(compact_json(nlohmann::json{{"data", v}}).empty());
  }
}

}  // namespace
}  // namespace vx::commands
