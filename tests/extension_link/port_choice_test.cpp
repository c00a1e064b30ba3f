// The port choice: the lowest free port of the range, kept bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "support/extension_link_world.hpp"

namespace vx::testing {
namespace {

// A socket listening on 127.0.0.1:port, as another program would hold it.
int hold_port(std::uint16_t port, bool listening = true) {
  // A failed socket call needs no check of its own: bind then fails on the bad descriptor and the
  // function returns -1.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  // Lets bind succeed while old connections on the port sit in TIME_WAIT. On Linux it still does
  // not let a second socket bind a port that another one listens on.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With listening false the socket is only bound, so a -1 then comes from the bind and not from
  // listen.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (listening && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Closes the sockets when the test ends, also when an ASSERT returns early.
struct Held {
  std::vector<int> fds;
  ~Held() {
    for (int fd : fds) close(fd);
  }
};

TEST(PortChoice, SkipsHeldPortsAndKeepsTheChosenOne) {
  auto options = LinkWorld::own_range_options();
  Held held;
  // The cast is needed because first_port + 1 is an int and the braced list must hold a single
  // type.
  for (std::uint16_t p : {options.first_port, static_cast<std::uint16_t>(options.first_port + 1)}) {
    const int fd = hold_port(p);
    ASSERT_GE(fd, 0) << "port " << p << " is in use already";
    held.fds.push_back(fd);
  }
  LinkWorld world(options);
  ASSERT_TRUE(world.server());
  const std::uint16_t expected = options.first_port + 2;
  EXPECT_EQ(world.port(), expected);
  EXPECT_EQ(world.server()->address(), "127.0.0.1:" + std::to_string(expected));
  auto chosen =
      world.log().with_message("WebSocketServer selected port " + std::to_string(expected));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].object, (nlohmann::json{{"port", expected}}));
  EXPECT_EQ(world.log().count("WebSocketServer init called"), 1u);
  // Nobody else can take it, not even with SO_REUSEADDR.
  EXPECT_LT(hold_port(expected, false), 0);
  // And it serves.
  auto result = run_python_once(fake_script("extension/raw_ws_client.py"),
                                {"handshake", "--port", world.port_text()});
  // 101 is HTTP's Switching Protocols, the answer to an accepted WebSocket handshake. A result
  // without a status reads as 0 and fails.
  EXPECT_EQ(result.value("status", 0), 101);
}

TEST(PortChoice, ConcurrentCallersShareOneChoice) {
  LinkWorld world(LinkWorld::own_range_options(), false);
  std::vector<std::thread> threads;
  // Elements of type int can be written by different threads without a lock; a vector<bool> packs
  // its elements together, so the same writes would race.
  std::vector<int> handles(8);
  for (std::size_t i = 0; i < handles.size(); ++i)
    threads.emplace_back([&, i] { handles[i] = world.runtime().block_on(world.link().init()); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(handles[0]);
  for (auto& h : handles) EXPECT_EQ(h, handles[0]);
  EXPECT_EQ(world.log().count("WebSocketServer init called"), 1u);
}

TEST(PortChoice, AWholeRangeHeldLeavesNoServerForGood) {
  auto options = LinkWorld::own_range_options();
  Held held;
  // The counter is wider than a port, so the loop would end even with a last_port of 65535, where
  // a 16-bit counter wraps to 0.
  for (unsigned p = options.first_port; p <= options.last_port; ++p) {
    const int fd = hold_port(static_cast<std::uint16_t>(p));
    ASSERT_GE(fd, 0) << "port " << p << " is in use already";
    held.fds.push_back(fd);
  }
  LinkWorld world(options, false);
  EXPECT_FALSE(world.runtime().block_on(world.link().init()));
  auto error = world.log().with_message("WebSocketServer init Error finding available port");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].level, LogLevel::Error);
  EXPECT_EQ(error[0].object,
            (nlohmann::json{
                {"error", "Internal error: No available port found in the specified range"}}));
  // run ends at once and quietly; the answer never changes, even once ports free up.
  world.log().clear();
  world.runtime().block_on(world.link().run());
  for (int fd : held.fds) close(fd);
  // Without this the destructor of Held would close the same numbers again, and they may belong to
  // other descriptors by then.
  held.fds.clear();
  EXPECT_FALSE(world.runtime().block_on(world.link().init()));
  // The log was cleared before run, so this covers both run and the second init.
  EXPECT_TRUE(world.log().records().empty());
}

}  // namespace
}  // namespace vx::testing
