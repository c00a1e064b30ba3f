// A link with the program's own options on the port range 9001-9999: the
// lowest free port, found by a client that scans from 9001 the way the
// extension does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/extension_link_world.hpp"
#include "support/temp_home.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "records/structs/extension_frames.hpp"

namespace vx::testing {
namespace {

// Returns a listening descriptor that the caller must close, or -1 when the port cannot be taken.
int hold_port(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(ProgramRange, TakesTheLowestFreePortAndIsFoundByScanning) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  test_support::TempHome home;
  auto runtime = std::make_shared<Runtime>(3, 2);
  // Undone by the reset at the end of the test, after the runtime has been shut down.
  set_runtime_handle(runtime);
  const int held_a = hold_port(9001);
  const int held_b = hold_port(9002);
  ASSERT_GE(held_a, 0) << "9001 is in use on this machine";
  ASSERT_GE(held_b, 0) << "9002 is in use on this machine";
  auto recorders = std::make_shared<LinkRecorders>();
  extension_link::LinkEnv env;
  // The callback holds its own shared_ptr, so the recorders live as long as the link can call it.
  // The lock is needed because the link's work runs on the runtime's threads while the test reads
  // the events.
  env.send_to_frontend = [recorders](const std::string& event, const std::string& payload) {
    std::lock_guard lock(recorders->mutex);
    recorders->events.push_back({event, payload});
  };
  env.user_token = [] { return std::string("unknown"); };
  vx::testing::ExtensionLinkLog log;

  auto server = std::make_shared<extension_link::ExtensionLink>(
      runtime->executor(), extension_link::program_server_options(), std::move(env));
  // The port is settled by init, so the address can be checked before run starts serving. With
  // 9001 and 9002 held, 9003 is the lowest one left.
  ASSERT_TRUE(runtime->block_on(server->init()));
  EXPECT_EQ(server->port(), 9003);
  EXPECT_EQ(server->address(), "127.0.0.1:9003");
  auto chosen = log.with_message("WebSocketServer selected port 9003");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].object, (nlohmann::json{{"port", 9003}}));
  EXPECT_EQ(chosen[0].file, "src/utils/websocketserver");
  // Spawned and not waited for, since it serves until stop is called below.
  runtime->spawn(server->run(), "WebSocketServer run");

  {
    // The block ends the fake extension before the server is stopped.
    auto fake = PythonFake::start(fake_script("extension/fake_extension.py"));
    ASSERT_TRUE(fake && fake->wait_event("ready"));
    // The held ports listen but never answer a handshake: the system completes the TCP connection
    // and the client then has to give up after open_timeout. The scan thus fails on 9001 and 9002
    // and succeeds on 9003.
    fake->send({{"op", "connect"},
                {"name", "scan"},
                {"first", 9001},
                {"last", 9010},
                {"open_timeout", 1}});
    auto connected = fake->wait_event("connected", "scan", std::chrono::seconds(30));
    ASSERT_TRUE(connected);
    EXPECT_EQ((*connected)["port"], 9003);
    const std::string id = (*connected)["client_id"];
    // The id the client reported on connecting must be the one in the frame it received.
    auto again = fake->wait_event("frame", "scan");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["text"], client_id_frame(id));
    // The id is spliced into the JSON text as it is, so it must hold no character that needs
    // escaping.
    fake->send({{"op", "send"},
                {"name", "scan"},
                {"text", R"({"type":"currenttabinfo","data":{"clientid":")" + id +
                             R"(","tabid":"4","weburl":"https://a.example/"}})"}});
    // The event comes from another thread some time after the send, so it is polled for before the
    // first element is read.
    ASSERT_TRUE(eventually([&] { return !recorders->event_list().empty(); }));
    EXPECT_EQ(recorders->event_list()[0].event, "utilitybuttonevent");
    // The send path reaches it too.
    runtime->block_on(server->send_msg_client(id, url_detected_manual_frame(id)));
    auto manual = fake->wait_event("frame", "scan");
    ASSERT_TRUE(manual);
    EXPECT_EQ((*manual)["text"], url_detected_manual_frame(id));
  }

  server->stop();
  // Lets the connections finish while the runtime can still run their work; shutdown comes after.
  eventually([&] { return server->live_connections() == 0; });
  close(held_a);
  close(held_b);
  runtime->shutdown();
  reset_runtime_handle_for_tests();
}

}  // namespace
}  // namespace vx::testing
