// Frames no WebSocket client may send: each ends only its own connection.
#include <gtest/gtest.h>

#include "support/extension_link_world.hpp"
#include "records/structs/extension_frames.hpp"
#include "extension_link/server/extension_session.hpp"

namespace vx::testing {
namespace {

// Sends broken or oversized frames and checks that the server closes the offending connection,
// logs a receive error and processes no message from it. A second, well-behaved client stays
// connected throughout, so the expected counts return to one and not to zero. Its id is used after
// every case to send it a frame, which shows that the server still serves others. The size limit
// is then probed from both sides, with a message that fits exactly and one that is a byte longer.
TEST(MalformedFrames, EachEndsOnlyItsConnection) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  const std::string other = world.connect("other")["client_id"];
  const char* cases[] = {"unmasked",           "reserved_bits",     "unknown_opcode",
                         "fragmented_control", "oversized_control", "continuation_start",
                         "invalid_utf8",       "oversized_message", "length_beyond",
                         "truncated"};
  for (const char* c : cases) {
    world.log().clear();
    auto result = run_python_once(fake_script("extension/raw_ws_client.py"),
                                  {"case", "--port", world.port_text(), "--case", c});
    ASSERT_TRUE(result.is_object()) << c;
    EXPECT_EQ(result.value("status", 0), 101) << c;
    // The default of false makes a result without "eof" fail as well.
    EXPECT_TRUE(result.value("eof", false)) << c << ": the server kept the connection";
    EXPECT_TRUE(world.log().wait_until([](auto& seen) {
      for (auto& s : seen)
        if (s.standard_error &&
            s.message.starts_with(std::string(extension_link::kReceiveErrorText) + ": "))
          return true;
      return false;
    })) << c;
    // Checked after the receive error has been logged, so the bad frame has already been dealt
    // with and a zero count means something.
    EXPECT_EQ(world.log().count("WebSocketServer process_message called"), 0u) << c;
    EXPECT_TRUE(eventually([&] { return world.registered() == 1; })) << c;
    EXPECT_TRUE(eventually([&] { return world.link().live_connections() == 1; })) << c;
    // The other client is still served.
    world.runtime().block_on(
        world.server()->send_msg_client(other, current_tab_request_frame(other)));
    auto frame = world.fake().wait_event("frame", "other");
    ASSERT_TRUE(frame) << c;
    EXPECT_EQ((*frame)["text"], current_tab_request_frame(other));
  }
}

// A message of exactly the limit is still read.
TEST(MalformedFrames, AMessageAtTheLimitIsRead) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  auto options = LinkWorld::own_range_options();
  // Set before the world is built. A small limit keeps the boundary message short.
  options.max_message_bytes = 4096;
  LinkWorld world(options);
  ASSERT_TRUE(world.server());
  const std::string id = world.connect("limit")["client_id"];
  std::string text = R"({"type":"authdata","data":{"clientid":"c","checkauth":true},"pad":")";
  // The 2 reserves room for the closing quote and brace. The opening text has 67 characters, so
  // 4027 letters of padding give 67 + 4027 + 2 = 4096.
  text += std::string(4096 - text.size() - 2, 'p') + "\"}";
  ASSERT_EQ(text.size(), 4096u);
  world.send_text("limit", text);
  EXPECT_TRUE(
      world.log().wait_for("WebSocketServer Received AuthData with checkauth: {}, clientid: {}"));
  // A trailing space is valid JSON whitespace, so at 4097 bytes the length is the one thing wrong
  // with this message.
  world.send_text("limit", text + " ");
  EXPECT_TRUE(world.fake().wait_event("closed", "limit"));
  EXPECT_TRUE(eventually([&] { return world.registered() == 0; }));
  EXPECT_EQ(
      world.log().count(
          "Failed to receive message: The WebSocket message exceeded the locally configured limit"),
      1u);
}

}  // namespace
}  // namespace vx::testing
