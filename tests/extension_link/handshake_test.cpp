// The opening handshake: who may open the link, and how long it may take.
#include <gtest/gtest.h>

#include <regex>

#include "support/extension_link_world.hpp"
#include "extension_link/server/extension_session.hpp"

namespace vx::testing {
namespace {

// Opens the link with a scripted raw client and compares the HTTP status, the first frame and the
// server's log with what each origin should get. Every test builds its own LinkWorld, because
// origin pins and the time-out are passed in at construction. The helper raw adds that world's
// port to the script arguments and returns the script's JSON result. An accepted client must get
// the id frame matched by this pattern, with its keys in exactly this order. Server-side effects
// may lag behind the client's result, so they are polled or waited for.
const std::regex kClientIdFrame(R"(^\{"data":\{"id":"[A-Za-z0-9]{6}"\},"type":"client_id"\}$)");

// The port goes in after the subcommand, so args must hold at least one element: {"handshake",
// "--no-origin"} becomes handshake, --port, the port, --no-origin.
nlohmann::json raw(const LinkWorld& world, std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"--port", world.port_text()});
  return run_python_once(fake_script("extension/raw_ws_client.py"), args);
}

TEST(Handshake, OnlyExtensionOriginsOpenTheLink) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  LinkWorld world;
  ASSERT_TRUE(world.server());
  struct Case {
    std::optional<std::string> origin;
    int status;
  } cases[] = {
      {"chrome-extension://abcdefghijklmnop", 101},
      {"moz-extension://0b1c2d3e-aaaa-bbbb-cccc-0123456789ab", 101},
      {std::nullopt, 403},
      {"http://localhost", 403},
      {"https://example.com", 403},
      {"null", 403},
      {"file://", 403},
  };
  for (const auto& c : cases) {
    const std::string label = c.origin.value_or("<no origin>");
    // Without this, an error line from an earlier refused case would satisfy the wait below.
    world.log().clear();
    std::vector<std::string> args = {"handshake"};
    if (c.origin) {
      args.push_back("--origin=" + *c.origin);
    } else {
      // A missing header is a different case from the literal text "null", which is sent as an
      // ordinary origin value.
      args.push_back("--no-origin");
    }
    auto result = raw(world, args);
    ASSERT_TRUE(result.is_object()) << label;
    EXPECT_EQ(result.value("status", 0), c.status) << label;
    if (c.status == 101) {
      // The type is checked first because get<std::string>() throws on a JSON null.
      ASSERT_TRUE(result["first_frame"].is_string()) << label;
      EXPECT_TRUE(std::regex_match(result["first_frame"].get<std::string>(), kClientIdFrame))
          << result["first_frame"];
    } else {
      EXPECT_TRUE(result["first_frame"].is_null()) << label;
      // The client can see the 403 before the server has logged it, hence the wait. Matching by
      // prefix leaves room for the reason that follows the fixed text.
      EXPECT_TRUE(world.log().wait_until([](auto& seen) {
        for (auto& s : seen)
          if (s.standard_error && s.message.starts_with(extension_link::kHandshakeErrorText))
            return true;
        return false;
      })) << label;
      EXPECT_EQ(world.log().count("WebSocketServer process_message called"), 0u);
    }
    // Refused or closed: nothing stays registered.
    EXPECT_TRUE(eventually([&] { return world.registered() == 0; })) << label;
  }
}

TEST(Handshake, PinnedOriginsNarrowTheCheck) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  auto options = LinkWorld::own_range_options();
  // A pin is compared with scheme and id together: another id under the same scheme gets 403, and
  // so does the same id under moz-extension.
  options.pinned_origins = {"chrome-extension://pinnedextension"};
  LinkWorld world(options);
  ASSERT_TRUE(world.server());
  struct Case {
    const char* origin;
    int status;
  } cases[] = {
      {"chrome-extension://pinnedextension", 101},
      {"chrome-extension://otherextension", 403},
      {"moz-extension://pinnedextension", 403},
  };
  for (const auto& c : cases) {
    auto result = raw(world, {"handshake", std::string("--origin=") + c.origin});
    EXPECT_EQ(result.value("status", 0), c.status) << c.origin;
  }
}

TEST(Handshake, AnUnfinishedHandshakeIsDroppedAfterTheTimeOut) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  auto options = LinkWorld::own_range_options();
  options.handshake_timeout = std::chrono::milliseconds(400);
  LinkWorld world(options);
  ASSERT_TRUE(world.server());
  auto result = raw(world, {"partial", "--wait", "8"});
  ASSERT_TRUE(result["closed_after"].is_number()) << result;
  const double after = result["closed_after"].get<double>();
  // The bounds sit loosely around the 400 ms limit. The client is told to wait 8 seconds, so a
  // close before 4 shows that the server ended the connection.
  EXPECT_GT(after, 0.25);
  EXPECT_LT(after, 4.0);
  EXPECT_TRUE(eventually([&] { return world.link().live_connections() == 0; }));
  EXPECT_EQ(world.registered(), 0u);
  auto errors = world.log().with_message(std::string(extension_link::kHandshakeErrorText) +
                                         ": The socket was closed due to a timeout");
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace vx::testing
