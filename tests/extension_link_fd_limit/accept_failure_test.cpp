// An accept that fails for want of a descriptor is waited out: the server
// keeps accepting once descriptors are free again.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/extension_link_world.hpp"

namespace vx::testing {
namespace {

TEST(AcceptFailure, NoFreeDescriptorIsWaitedOut) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  world.fake();  // its pipes exist before the limit is lowered
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::size_t open_now = open_descriptors();
  rlimit low = saved;
  low.rlim_cur = open_now + 1;  // room for one connection
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (const char* name : {"c1", "c2", "c3"}) {
    world.fake().send({{"op", "connect"},
                       {"name", name},
                       {"first", world.link().options().first_port},
                       {"last", world.port()},
                       {"register", false},
                       {"open_timeout", 20}});
  }
  const bool warned = world.log().wait_for_count("WebSocketServer accept Error", 1, 10000);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(warned);
  for (const char* name : {"c1", "c2", "c3"})
    EXPECT_TRUE(world.fake().wait_event("connected", name, std::chrono::seconds(15))) << name;
  auto warnings = world.log().with_message("WebSocketServer accept Error");
  ASSERT_EQ(warnings.size(), 1u) << "one Warning until an accept succeeds again";
  EXPECT_EQ(warnings[0].level, LogLevel::Warning);
  EXPECT_EQ(warnings[0].object, (nlohmann::json{{"error", "Too many open files"}}));
  EXPECT_TRUE(eventually([&] { return world.registered() == 3; }));
}

}  // namespace
}  // namespace vx::testing
