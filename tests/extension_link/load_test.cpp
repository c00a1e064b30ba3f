// Many short connections on loopback: clean closes, resets and abandoned
// handshakes. Afterwards nothing is left behind and a new client is served.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/extension_link_world.hpp"

namespace vx::testing {
namespace {

TEST(Load, ManyShortConnectionsLeaveNothingBehind) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  auto options = LinkWorld::own_range_options();
  options.handshake_timeout = std::chrono::milliseconds(1000);
  LinkWorld world(options);
  ASSERT_TRUE(world.server());
  // Output of 50,000 connections' stderr lines would drown the log.
  const std::size_t before = open_descriptors();
  const char* rounds_text = std::getenv("VX_LOAD_ROUNDS");
  const std::string rounds = rounds_text ? rounds_text : "1000";
  auto result =
      run_python_once(fake_script("extension/raw_ws_client.py"),
                      {"load", "--port", world.port_text(), "--clients", "50", "--rounds", rounds},
                      std::chrono::minutes(10));
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result.value("failures", -1), 0) << result;
  RecordProperty("connections_per_second", std::to_string(result.value("per_second", 0.0)));
  std::cout << "load: " << result.dump() << "\n";
  EXPECT_TRUE(
      eventually([&] { return world.link().live_connections() == 0; }, std::chrono::seconds(30)));
  EXPECT_EQ(world.registered(), 0u);
  EXPECT_TRUE(eventually([&] { return open_descriptors() <= before; }, std::chrono::seconds(10)))
      << open_descriptors() << " > " << before;
  auto again = run_python_once(fake_script("extension/raw_ws_client.py"),
                               {"handshake", "--port", world.port_text()});
  EXPECT_EQ(again.value("status", 0), 101);
  EXPECT_TRUE(again["first_frame"].is_string());
}

}  // namespace
}  // namespace vx::testing
