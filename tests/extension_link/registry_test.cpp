// The registry of connected clients and the sends that other components use.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "support/extension_link_world.hpp"
#include "records/structs/extension_frames.hpp"

namespace vx::testing {
namespace {

// A line without a text field gives an empty string, so the comparison fails instead of throwing.
std::string frame_text_of(const nlohmann::json& line) { return line.value("text", ""); }

TEST(Registry, BroadcastCarriesEachClientsOwnId) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  const std::string a = world.connect("a")["client_id"];
  const std::string b = world.connect("b")["client_id"];
  ASSERT_NE(a, b);
  ASSERT_EQ(world.registered(), 2u);
  // The frame is built from the id handed in, so a broadcast that reused one client's frame for
  // the other would fail one of the two comparisons below.
  auto build = [](const std::string& id) { return current_tab_request_frame(id); };
  world.runtime().block_on(world.server()->send_msg_all(build));
  auto fa = world.fake().wait_event("frame", "a");
  auto fb = world.fake().wait_event("frame", "b");
  ASSERT_TRUE(fa && fb);
  EXPECT_EQ(frame_text_of(*fa), current_tab_request_frame(a));
  EXPECT_EQ(frame_text_of(*fb), current_tab_request_frame(b));

  world.runtime().block_on(world.server()->send_msg_client(b, init_autofill_frame("fill")));
  auto only_b = world.fake().wait_event("frame", "b");
  ASSERT_TRUE(only_b);
  EXPECT_EQ(frame_text_of(*only_b), init_autofill_frame("fill"));
  auto called = world.log().with_message("WebSocketServer send_msg_client called");
  // The log has not been cleared since the start, so a count of one also shows that the broadcast
  // above wrote no such record.
  ASSERT_EQ(called.size(), 1u);
  EXPECT_EQ(called[0].object, (nlohmann::json{{"clientid", b}}));

  // An unknown id is reported in the log and the call returns normally; the two registered clients
  // stay.
  world.runtime().block_on(world.server()->send_msg_client("nobody", "x"));
  auto missing = world.log().with_message("Client nobody not found");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_TRUE(missing[0].console);
  EXPECT_EQ(missing[0].level, LogLevel::Error);
  EXPECT_EQ(world.registered(), 2u);
}

TEST(Registry, ClosedAndResetClientsLeaveAtOnce) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  struct Case {
    const char* name;
    const char* how;
  } cases[] = {{"closing", "close"}, {"resetting", "reset"}};
  const std::string stays = world.connect("stays")["client_id"];
  // Counted while only the staying client is connected, so a descriptor left behind by either of
  // the two short-lived clients shows up as a higher number at the end.
  const std::size_t before = open_descriptors();
  for (const auto& c : cases) {
    const std::string id = world.connect(c.name)["client_id"];
    ASSERT_EQ(world.registered(), 2u) << c.name;
    world.op(c.name, c.how);
    // The server learns of the departure from its own read, some time after the fake client acts,
    // so the registry is polled.
    EXPECT_TRUE(eventually([&] { return world.server()->clients().find(id) == nullptr; }))
        << c.name;
    EXPECT_EQ(world.registered(), 1u) << c.name;
  }
  // A reset is a read error; a closing handshake is none.
  EXPECT_EQ(world.log().count("Failed to receive message: Connection reset by peer"), 1u);
  // The connection count is polled apart from the registry, because a client's entry may be gone
  // before the work for its connection has ended.
  EXPECT_TRUE(eventually([&] { return world.link().live_connections() == 1; }));
  EXPECT_TRUE(eventually([&] { return open_descriptors() <= before; }))
      << open_descriptors() << " > " << before;
  world.runtime().block_on(world.server()->send_msg_client(stays, client_id_frame(stays)));
  EXPECT_TRUE(world.fake().wait_event("frame", "stays"));
}

TEST(Registry, AClientThatStopsReadingIsRemovedAfterTheSendTimeOut) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  auto options = LinkWorld::own_range_options();
  // Short enough to keep the test quick. The 3 second bound on each broadcast below leaves more
  // than 2 seconds of slack for a slow machine.
  options.send_timeout = std::chrono::milliseconds(700);
  LinkWorld world(options);
  ASSERT_TRUE(world.server());
  const std::string slow = world.connect("slow")["client_id"];
  const std::string fast = world.connect("fast")["client_id"];
  world.op("slow", "pause");
  // Large frames fill the socket buffers of the paused client quickly. Until they are full a send
  // to it still succeeds, so the number of rounds is not known beforehand and the loop runs until
  // the client is gone, or for 200 rounds at most.
  const std::string big(256 * 1024, 'x');
  auto build = [&big](const std::string& id) { return init_autofill_frame(id + big); };
  int rounds = 0;
  while (world.server()->clients().find(slow) && rounds < 200) {
    const auto started = std::chrono::steady_clock::now();
    world.runtime().block_on(world.server()->send_msg_all(build));
    // No broadcast waits on the stuck client for longer than the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ++rounds;
  }
  ASSERT_EQ(world.server()->clients().find(slow), nullptr) << "still registered after " << rounds;
  ASSERT_NE(world.server()->clients().find(fast), nullptr);
  // The fast client got every round, the last ones included.
  for (int i = 0; i < rounds; ++i) {
    // One frame is taken per round, in order. The fast client may still be working through the
    // backlog of 256 KiB frames, hence the long wait.
    auto f = world.fake().wait_event("frame", "fast", std::chrono::seconds(20));
    ASSERT_TRUE(f) << "round " << i;
    EXPECT_EQ(frame_text_of(*f), init_autofill_frame(fast + big));
  }
  // One more broadcast after the removal shows that sending still works with the stuck client
  // gone.
  world.runtime().block_on(world.server()->send_msg_all(build));
  EXPECT_TRUE(world.fake().wait_event("frame", "fast"));
}

TEST(Registry, DroppingAnUnknownIdOnlyLogs) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  const std::string id = world.connect("kept")["client_id"];
  // The record is written with the given id and reason even though no such client exists.
  world.runtime().block_on(world.link().handle_client_disconnect("nobody", "a test"));
  auto dropped = world.log().with_message("WebSocketServer client disconnected");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].level, LogLevel::Warning);
  EXPECT_EQ(dropped[0].object, (nlohmann::json{{"clientid", "nobody"}, {"reason", "a test"}}));
  EXPECT_EQ(world.registered(), 1u);
  // That nothing happens can only be shown by waiting: no close may reach the registered client
  // within 300 ms.
  EXPECT_FALSE(world.fake().wait_event("closed", "kept", std::chrono::milliseconds(300)));

  // Dropping a registered id sends the close frame and removes it.
  world.runtime().block_on(world.link().handle_client_disconnect(id, "a reason"));
  auto closed = world.fake().wait_event("closed", "kept");
  ASSERT_TRUE(closed);
  // In the WebSocket protocol 1005 stands for a close frame that carried no status code; the
  // reason given above goes to no one but the caller's side.
  EXPECT_EQ((*closed)["code"], 1005);
  EXPECT_EQ(world.registered(), 0u);
}

TEST(Registry, BinaryPingAndPongChangeNothing) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  const std::string id = world.connect("quiet")["client_id"];
  // Drops the records of the connect, so that the counts and the loop below see only what the
  // following frames cause.
  world.log().clear();
  world.op("quiet", "binary", {{"hex", "7b7d00ff"}});
  world.op("quiet", "ping");
  EXPECT_TRUE(world.fake().wait_event("pong", "quiet"));
  world.op("quiet", "pong");
  // Frames of one connection arrive in order, so once this last one is logged the binary, ping and
  // pong frames before it have been read too. Only then does the count of one process_message call
  // prove that they were passed over.
  world.send_text("quiet", R"({"type":"authdata","data":{"clientid":"q","checkauth":true}})");
  ASSERT_TRUE(
      world.log().wait_for("WebSocketServer Received AuthData with checkauth: {}, clientid: {}"));
  // Only the text frame was handled.
  EXPECT_EQ(world.log().count("WebSocketServer process_message called"), 1u);
  for (auto& s : world.log().records()) EXPECT_FALSE(s.standard_error) << s.message;
  EXPECT_NE(world.server()->clients().find(id), nullptr);
  EXPECT_EQ(world.registered(), 1u);
}

}  // namespace
}  // namespace vx::testing
