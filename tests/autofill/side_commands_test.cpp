// Requests to the extension with a recording server, the personal-information
// hand-over, the fixed answers, and the utility manifest from a stand-in
// update host over HTTPS with the test CA.
#include "autofill/side_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "autofill/utility_fixture.hpp"
#include "support/script_server.hpp"
#include "channel/http/http_client.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "autofill/extension_requests.hpp"

namespace vx::autofill {
namespace {

using testing::RecordingSender;
using testing::UtilityWorld;

// Two clients are connected, so the single frame for the second one shows that the request is
// addressed and not broadcast.
TEST(ExtensionRequests, AutofillGoesToTheNamedClientWithTheDataAsAString) {
  UtilityWorld world;
  auto sender = std::make_shared<RecordingSender>(std::vector<std::string>{"aaaaaa", "bbbbbb"});
  world.sender = sender;
  // The raw string needs the delimiter x because the password contains a parenthesis followed by a
  // quote, which would end a plain raw string early. The escaped quote checks that the text
  // survives being embedded in the frame.
  const std::string data = R"x({"username":"u","password":"p\"w)"})x";
  auto answer = world.run(initiateautofill(world.env, data, "bbbbbb"));
  EXPECT_TRUE(answer.is_null());
  auto frames = sender->frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, "bbbbbb");
  auto frame = nlohmann::json::parse(frames[0].second);
  EXPECT_TRUE(frame["data"]["info"].is_string());
  EXPECT_EQ(frame["data"]["info"], data);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // reads the raw text because parsing would lose the order in which the keys were sent.
  EXPECT_EQ(frames[0].second.rfind(R"({"data":{"info":)", 0), 0u) << "keys in byte order";
  // The log names the client, never the credential.
  auto logs = world.logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].message, "initiateautofill called");
  EXPECT_EQ(logs[0].object, (nlohmann::json{{"clientid", "bbbbbb"}}));
}

// Two requests to three clients make six frames: indexes 0 to 2 belong to the manual fetch and 3
// to 5 to the current tab request. For c1AAAA the first must read
// {"data":{"clientid":"c1AAAA"},"type":"urldetectedmanual"}.
TEST(ExtensionRequests, BroadcastsCarryEachRecipientsOwnId) {
  UtilityWorld world;
  auto sender =
      std::make_shared<RecordingSender>(std::vector<std::string>{"c1AAAA", "c2BBBB", "c3CCCC"});
  world.sender = sender;
  EXPECT_EQ(world.run(request_url_fetch_manual(world.env)), (nlohmann::json{{"result", "ok"}}));
  auto tab = world.run(requestcurrenttaburl(world.env));
  ASSERT_TRUE(tab.ok());
  EXPECT_TRUE(tab->is_null());
  auto frames = sender->frames();
  ASSERT_EQ(frames.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].second,
              R"({"data":{"clientid":")" + frames[i].first + R"("},"type":"urldetectedmanual"})");
    EXPECT_EQ(frames[i + 3].second, R"({"data":{"clientid":")" + frames[i + 3].first +
                                        R"("},"type":"currenttabrequest"})");
  }
  // Counts one broadcast per request, not one per recipient.
  EXPECT_EQ(sender->broadcasts(), 2);
}

// The missing server shows in the answer of just one request: autofill still gives null, the
// manual fetch still gives ok, and the current tab request returns an error.
TEST(ExtensionRequests, WithoutAServerEachAnswersItsOwnWay) {
  UtilityWorld world;  // no server instance
  EXPECT_TRUE(world.run(initiateautofill(world.env, "x", "cid")).is_null());
  EXPECT_EQ(world.run(request_url_fetch_manual(world.env)), (nlohmann::json{{"result", "ok"}}));
  auto tab = world.run(requestcurrenttaburl(world.env));
  ASSERT_FALSE(tab.ok());
  EXPECT_EQ(tab.error(), "websocket server not initialized");
  auto logs = world.logs();
  // Two records per request, with the failure second, hence the odd indexes 1, 3 and 5 below.
  ASSERT_EQ(logs.size(), 6u);
  EXPECT_TRUE(logs[1].console);
  EXPECT_EQ(logs[1].message, "WebSocketServer instance not found");
  EXPECT_EQ(logs[3].message,
            "front_commands request_url_fetch_manual WebSocketServer instance not found");
  EXPECT_FALSE(logs[3].console);
  EXPECT_EQ(logs[5].message, "requestcurrenttaburl websocket server not initialized");
}

class PersonalInfo : public ::testing::TestWithParam<std::string> {};

// The parameter is a std::string, so the expected data is a JSON string even when the text itself
// looks like an object.
TEST_P(PersonalInfo, TheTextTravelsAsAStringNotParsed) {
  UtilityWorld world;
  EXPECT_TRUE(sendpersonalinfotoutility(world.env, GetParam()).is_null());
  auto events = world.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "db-event");
  auto value = nlohmann::json::parse(events[0].payload);
  EXPECT_EQ(value, (nlohmann::json{{"data", GetParam()},
                                   {"model", "PersonalInfo"},
                                   {"purpose", "personalinfoupdate"},
                                   {"result", "ok"}}));
  EXPECT_EQ(events[0].payload.rfind(R"({"data":)", 0), 0u);
}

// Parsing would turn the first text into an object and would reject the other two, so a hand-over
// that parses cannot pass.
INSTANTIATE_TEST_SUITE_P(Texts, PersonalInfo,
                         ::testing::Values(R"({"fields":"x"})", "", "not json at all"));

TEST(FixedAnswers, AreExactly) {
  EXPECT_EQ(get_utility_connected().dump(), R"({"connected":false,"version":null})");
  EXPECT_TRUE(launch_utility_assist().is_null());
  EXPECT_EQ(check_utility_installed(), false);
}

// Wraps the result in an optional, which fetch takes off again with its star. The task comes in by
// value, so the coroutine owns it while suspended.
Task<std::optional<Result<nlohmann::json, std::string>>> as_optional(
    Task<Result<nlohmann::json, std::string>> task) {
  co_return co_await std::move(task);
}

// The manifest against the stand-in update host.
class UpdateInfo : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one host process and one runtime. The runtime
  // handle must be set before the first request.
  static void SetUpTestSuite() {
    server_ = new vx::testing::ScriptServer("update_host/update_host.py");
    runtime_ = std::make_shared<Runtime>(2, 4);
    set_runtime_handle(runtime_);
  }
  // The handle is reset before the shutdown, so that nothing can obtain a stopped runtime through
  // it.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    reset_runtime_handle_for_tests();
    runtime_->shutdown();
    runtime_.reset();
  }
  // A host that did not start fails the test where CI is set and skips it elsewhere. Both macros
  // return at once, and TearDown still runs; unsetting a variable that was never set does no harm.
  void SetUp() override {
    if (!server_->started()) {
      if (std::getenv("CI") != nullptr) FAIL() << "the stand-in update host did not start";
      GTEST_SKIP() << "the stand-in update host did not start (python3 with cryptography)";
    }
    // Set anew for each test, because one test removes the bundle. The two-second limit keeps the
    // hanging case short.
    setenv("VORMILEX_CA_BUNDLE", server_->ca_file().c_str(), 1);
    setenv("VORMILEX_TIMEOUT_S", "2", 1);
  }
  void TearDown() override {
    unsetenv("VORMILEX_CA_BUNDLE");
    unsetenv("VORMILEX_TIMEOUT_S");
  }

  void set_mode(const std::string& mode) {
    HttpRequest r;
    r.method = "POST";
    r.url = server_->base_url() + "/mode/" + mode;
    auto sent = http_send_blocking(r);
    ASSERT_TRUE(sent.ok());
    ASSERT_EQ(sent->status, 204);
  }

  // Blocks the test thread until the coroutine has finished on the shared runtime.
  Result<nlohmann::json, std::string> fetch() {
    return std::move(
        *runtime_->block_on(as_optional(get_utility_update_info(server_->base_url() + "/"))));
  }

  // Static because the suite's set-up and tear-down are static. The server is owned through the
  // raw pointer and deleted in TearDownTestSuite.
  static vx::testing::ScriptServer* server_;
  static std::shared_ptr<Runtime> runtime_;
};

vx::testing::ScriptServer* UpdateInfo::server_ = nullptr;
std::shared_ptr<Runtime> UpdateInfo::runtime_;

struct UpdateCase {
  const char* mode;
  std::optional<nlohmann::json> manifest;  // none: an error
  // Only the beginning is compared, since the rest of a decoding message depends on the parser.
  // Empty when a manifest is expected.
  std::string error_start;
};

// The 404 must be reported by its status and not as a decoding error, while the html and trailing
// modes must fail in decoding.
TEST_F(UpdateInfo, RepliesByStatusAndBody) {
  const std::vector<UpdateCase> cases = {
      {"manifest",
       nlohmann::json{{"version", "1.4.2"},
                      {"url", "https://127.0.0.1/utility/VormilexUtility-1.4.2.zip"}},
       ""},
      {"json404", std::nullopt, "HTTP request failed: status 404 Not Found"},
      {"html", std::nullopt, "error decoding response body: "},
      {"trailing", std::nullopt, "error decoding response body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    set_mode(c.mode);
    auto got = fetch();
    if (c.manifest) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, *c.manifest);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().substr(0, c.error_start.size()), c.error_start) << got.error();
    }
  }
}

// The limit set in SetUp is 2 seconds; the bound of 10 leaves room for a slow machine and still
// catches a request that never gives up.
TEST_F(UpdateInfo, AHungHostEndsAtTheTimeOut) {
  set_mode("hang");
  auto start = std::chrono::steady_clock::now();
  auto got = fetch();
  auto took = std::chrono::steady_clock::now() - start;
  // Switched back before the assertions, so that a failing one cannot leave the shared host
  // hanging for later tests.
  set_mode("manifest");
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().find("error sending request for url"), std::string::npos) << got.error();
  EXPECT_LT(took, std::chrono::seconds(10));
}

// The mode is set first because that request still needs the bundle. The fetch after it must see
// the variable gone, so the client may not keep the CA from the earlier request.
TEST_F(UpdateInfo, AnUntrustedCertificateIsRefused) {
  set_mode("manifest");
  unsetenv("VORMILEX_CA_BUNDLE");  // the system's CAs never signed the stand-in
  auto got = fetch();
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().find("error sending request for url"), std::string::npos) << got.error();
}

}  // namespace
}  // namespace vx::autofill
