// The "db-event" the utility side sends: the instance id goes only into an
// object "data", and the text lists keys in ascending order.
#include "autofill/db_event.hpp"

#include <gtest/gtest.h>

#include "autofill/utility_fixture.hpp"

namespace vx::autofill {
namespace {

using testing::UtilityWorld;

TEST(DbEvent, CarriesTheInstanceIdOnlyIntoAnObjectData) {
  struct Case {
    const char* value;
    std::optional<std::string> id;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {R"({"purpose":"x","data":{"url":"u"}})", "i7",
       R"({"data":{"instance_id":"i7","url":"u"},"purpose":"x"})"},
      {R"({"data":{"instance_id":"old"}})", "new", R"({"data":{"instance_id":"new"}})"},
      {R"({"purpose":"x","data":[1,2]})", "i7", R"({"data":[1,2],"purpose":"x"})"},
      {R"({"purpose":"x"})", "i7", R"({"purpose":"x"})"},
      {R"({"purpose":"x","data":{"url":"u"}})", std::nullopt,
       R"({"data":{"url":"u"},"purpose":"x"})"},
      {R"([{"data":{}}])", "i7", R"([{"data":{}}])"},
  };
  for (const auto& c : cases) {
    UtilityWorld world;
    emit_db_event(world.env, nlohmann::json::parse(c.value), c.id);
    auto sent = world.events();
    ASSERT_EQ(sent.size(), 1u) << c.value;
    EXPECT_EQ(sent[0].event, "db-event");
    EXPECT_EQ(sent[0].payload, c.sent) << c.value;
  }
}

}  // namespace
}  // namespace vx::autofill
