// performnetworkoperation and fetchfavicon against a local HTTPS server whose
// certificate comes from a test CA made when the server starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "fakes/https_server/fake_https_server.hpp"
#include "commands/general/favicon_command.hpp"
#include "commands/general/network_operation_command.hpp"
#include "support/block_on_task.hpp"
#include "channel/http/http_client.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "base/text/base64.hpp"

namespace vx::commands {
namespace {

// Runs the two commands on a real runtime against one HTTPS server that the whole suite shares.
// SetUp points the environment at that server before each test, because some tests overwrite or
// unset a variable and the commands follow the current setting. The helpers block until the
// command's task ends and turn its answer into a plain JSON value or error. To prove that a
// refused call never left the client, tests compare the length of the server's request list before
// and after.
class HttpCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing::FakeHttpsServer();
    runtime_ = std::make_shared<Runtime>(2, 4);
    set_runtime_handle(runtime_);
  }
  // The runtime is shut down before its handle is reset and the last reference here is dropped, so
  // no task is left running on it at that point.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    runtime_->shutdown();
    reset_runtime_handle_for_tests();
    runtime_.reset();
  }
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that didn't start.
    ASSERT_TRUE(server_->started());
    setenv("VORMILEX_CA_BUNDLE", server_->ca_file().c_str(), 1);
    // performnetworkoperation accepts only addresses on this variable's origin, so it has to name
    // the same server that post() builds its addresses from.
    setenv("VORMILEX_BACKEND_URL", (server_->base_url() + "/").c_str(), 1);
    setenv("VORMILEX_FAVICON_URL", server_->base_url().c_str(), 1);
    // One second each, so that the cases with a silent server end quickly.
    setenv("VORMILEX_CONNECT_TIMEOUT_S", "1", 1);
    setenv("VORMILEX_TIMEOUT_S", "1", 1);
  }

  // These commands answer values, never records.
  using ValueAnswer = Result<nlohmann::json, nlohmann::json>;
  // The answer is taken by value so that its error can be moved out.
  static ValueAnswer values(CommandAnswer a) {
    if (!a) return err(std::move(a).error());
    return a.value().to_value();
  }

  static ValueAnswer post(std::string path, std::string payload = "abc",
                          std::string extension_id = "ext-1",
                          std::optional<std::string> token = std::nullopt) {
    return values(test_support::block_on_task(
        *runtime_, performnetworkoperation({server_->base_url() + path, std::move(payload),
                                            std::move(extension_id), std::move(token)})));
  }
  // Takes a whole address, for the tests that leave the server's own origin; post() always puts
  // the base URL in front.
  static ValueAnswer post_url(std::string url) {
    return values(test_support::block_on_task(
        *runtime_, performnetworkoperation({std::move(url), "abc", "ext", std::nullopt})));
  }
  static ValueAnswer favicon(std::string domain) {
    return values(test_support::block_on_task(*runtime_, fetchfavicon({std::move(domain)})));
  }
  // Every request target the server has seen so far.
  static nlohmann::json seen_requests() {
    HttpRequest request;
    request.method = "GET";
    request.url = server_->base_url() + "/requests";
    auto reply = http_send_blocking(request);
    // A failed fetch counts as an empty list. The before and after comparisons also rely on the
    // server leaving this fetch itself out of the list.
    if (!reply) return nlohmann::json::array();
    return nlohmann::json::parse(reply->body);
  }

  static testing::FakeHttpsServer* server_;
  static std::shared_ptr<Runtime> runtime_;
};

testing::FakeHttpsServer* HttpCommandsTest::server_ = nullptr;
std::shared_ptr<Runtime> HttpCommandsTest::runtime_;

// The tab in the extension id and the space in the token are both legal inside a header value and
// must arrive unchanged.
TEST_F(HttpCommandsTest, NetworkOperationSendsPayloadObjectAndHeaders) {
  auto answer = post("/echo", "abc", "ext\t1", std::string("tok en"));
  ASSERT_TRUE(answer.ok()) << answer.error().dump();
  EXPECT_EQ(answer->at("status"), 200);
  const auto& echoed = answer->at("data");
  EXPECT_EQ(echoed["body"], R"({"payload":"abc"})");
  // The server echoes each header as a list under its lower-case name, so comparing with a
  // one-element list also shows that the header was sent just once.
  EXPECT_EQ(echoed["headers"]["content-type"], nlohmann::json::array({"application/json"}));
  EXPECT_EQ(echoed["headers"]["platformid"], nlohmann::json::array({"ext\t1"}));
  EXPECT_EQ(echoed["headers"]["platformtype"], nlohmann::json::array({"rustdesktop"}));
  EXPECT_EQ(echoed["headers"]["authorization"], nlohmann::json::array({"tok en"}));
  // "data" before "status" in the written answer.
  EXPECT_EQ(answer->dump().find("\"data\""), 1u);
}

TEST_F(HttpCommandsTest, NetworkOperationTokenAbsentOrEmpty) {
  auto without = post("/echo", "{\"a\":1}", "e");
  ASSERT_TRUE(without.ok());
  EXPECT_FALSE(without->at("data")["headers"].contains("authorization"));
  // A JSON payload travels as a string, not parsed.
  EXPECT_EQ(without->at("data")["body"], R"({"payload":"{\"a\":1}"})");

  // An empty token isn't the same as none: the header is sent with an empty value.
  auto empty = post("/echo", "p", "e", std::string());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->at("data")["headers"]["authorization"], nlohmann::json::array({""}));
}

// For this command a 404 or 500 is an answer, not a failure: ok() holds and the caller reads the
// status. Data is null where the case expects no JSON value.
TEST_F(HttpCommandsTest, NetworkOperationAnswersEveryStatusWithItsBody) {
  struct Case {
    const char* path;
    int status;
    nlohmann::json data;
  };
  const Case cases[] = {
      {"/status/500", 500, nullptr},
      {"/status/404", 404, nullptr},
      {"/json/array", 200, nlohmann::json::array({1, 2})},
      {"/json/string", 200, "abc"},
      {"/empty", 200, nullptr},
  };
  for (const auto& c : cases) {
    auto answer = post(c.path);
    ASSERT_TRUE(answer.ok()) << c.path;
    EXPECT_EQ(answer->at("status"), c.status) << c.path;
    EXPECT_EQ(answer->at("data"), c.data) << c.path;
  }
}

TEST_F(HttpCommandsTest, NetworkOperationFailures) {
  // One text serves both a bad extension id and a bad token, so it doesn't tell which header was
  // refused.
  const std::string invalid_header =
      "Network request failed: Invalid Header value: failed to parse header value";
  auto line_feed = post("/echo", "p", "ext\n1");
  ASSERT_FALSE(line_feed.ok());
  EXPECT_EQ(line_feed.error(), invalid_header);
  // 0x7f is the DEL control character, which a header value may not contain.
  auto bad_token = post("/echo", "p", "e", std::string("a\x7f"));
  ASSERT_FALSE(bad_token.ok());
  EXPECT_EQ(bad_token.error(), invalid_header);

  auto broken = post("/broken");
  ASSERT_FALSE(broken.ok());
  // rfind with start position 0 can match only at the beginning, which makes it a test for a
  // prefix.
  EXPECT_EQ(broken.error().get<std::string>().rfind("Failed to read response text: ", 0), 0u)
      << broken.error();

  // A server that never answers fails within the (short) total time-out.
  auto hang = post("/hang");
  ASSERT_FALSE(hang.ok());
  // The words appear twice because the client's own error already begins with them and the command
  // adds them again.
  EXPECT_EQ(
      hang.error().get<std::string>().rfind("Network request failed: Network request failed: ", 0),
      0u)
      << hang.error();
}

TEST_F(HttpCommandsTest, NetworkOperationStaysOnTheBackEndOrigin) {
  const auto before = seen_requests().size();
  const std::string port = std::to_string(server_->port());
  // Scheme, host and port must all match the base URL. localhost is refused although it reaches
  // the same machine, so the address is compared as written. In the fourth entry the part before
  // "@" is user information and the real host is localhost.
  const std::string refused[] = {
      "http://127.0.0.1:" + port + "/echo",   // plain http
      "https://localhost:" + port + "/echo",  // another host
      "https://127.0.0.1:1/echo",             // another port
      "https://127.0.0.1:" + port + "@localhost:" + port + "/echo",
      "not an address",
      "",
  };
  for (const auto& url : refused) {
    auto answer = post_url(url);
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_EQ(answer.error(), kAddressNotAllowedText) << url;
  }
  // Nothing reached the server.
  EXPECT_EQ(seen_requests().size(), before);

  // The base URL's path plays no part; its origin does.
  setenv("VORMILEX_BACKEND_URL", ("https://127.0.0.1:" + port + "/api/").c_str(), 1);
  auto allowed = post_url("https://127.0.0.1:" + port + "/echo");
  EXPECT_TRUE(allowed.ok());
}

// The server answers with the request target as the body, so the data URL shows exactly what was
// asked for.
TEST_F(HttpCommandsTest, FaviconBodyBecomesDataUrl) {
  auto answer = favicon("example.com");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), "data:image/png;base64," +
                                base64_standard_encode("/s2/favicons?sz=64&domain=example.com"));
}

TEST_F(HttpCommandsTest, FaviconDomainIsCheckedAndEncoded) {
  // The port separator is percent-encoded inside the query.
  auto with_port = favicon("example.com:8443");
  ASSERT_TRUE(with_port.ok());
  EXPECT_EQ(with_port.value(),
            "data:image/png;base64," +
                base64_standard_encode("/s2/favicons?sz=64&domain=example.com%3A8443"));

  const auto before = seen_requests().size();
  // The rules at their edges: no characters that would start another query part, fragment or path,
  // no blank, no empty port, no port above 65535, and at most 253 characters. 254 is refused here
  // and 253 is accepted below.
  const std::string refused[] = {
      "a.com&sz=1024", "a.com#x",     "a.com/evil",          "a b.com",
      "a.com:",        "a.com:99999", std::string(254, 'a'),
  };
  for (const auto& domain : refused) {
    auto answer = favicon(domain);
    ASSERT_FALSE(answer.ok()) << domain;
    EXPECT_EQ(answer.error(), "HTTP request failed: not a host name") << domain;
  }
  EXPECT_EQ(seen_requests().size(), before);
  EXPECT_TRUE(favicon(std::string(253, 'a')).ok());
}

// The domain selects how the server behaves. Unlike performnetworkoperation, this command treats
// an error status as a failure, and it words a broken body differently from a failed request.
TEST_F(HttpCommandsTest, FaviconFailures) {
  struct Case {
    const char* domain;
    const char* prefix;
  };
  const Case cases[] = {
      {"status404.test", "HTTP request failed: status 404 Not Found"},
      {"status500.test", "HTTP request failed: status 500 Internal Server Error"},
      {"broken.test", "Failed to read bytes: "},
      {"hang.test", "HTTP request failed: "},
  };
  for (const auto& c : cases) {
    auto answer = favicon(c.domain);
    ASSERT_FALSE(answer.ok()) << c.domain;
    EXPECT_EQ(answer.error().get<std::string>().rfind(c.prefix, 0), 0u)
        << c.domain << ": " << answer.error();
  }
}

TEST_F(HttpCommandsTest, FaviconUnreachableService) {
  // Port 1 on the local machine is expected to have no listener, so the connection itself fails.
  // SetUp restores the address for the next test.
  setenv("VORMILEX_FAVICON_URL", "https://127.0.0.1:1", 1);
  auto answer = favicon("example.com");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(
      answer.error().get<std::string>().rfind("HTTP request failed: error sending request", 0), 0u)
      << answer.error();
}

// Both commands must check the certificate. With the bundle variable unset they have to fail while
// connecting, even though earlier tests reached the same server.
TEST_F(HttpCommandsTest, CertificatesOfAnUnknownCaAreRefused) {
  // The system's CAs do not know the test CA.
  unsetenv("VORMILEX_CA_BUNDLE");
  auto icon = favicon("example.com");
  ASSERT_FALSE(icon.ok());
  EXPECT_EQ(icon.error().get<std::string>().rfind("HTTP request failed: error sending request", 0),
            0u)
      << icon.error();
  auto posted = post("/echo");
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().get<std::string>().rfind(
                "Network request failed: Network request failed: ", 0),
            0u)
      << posted.error();
}

TEST(Base64Text, PaddingFollowsLength) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Three bytes give four characters. "abcd" leaves one byte over, written as two characters and
  // "==", while "abcde" leaves two, written as three and "=". The bytes ff fe give the six-bit
  // values 63, 63 and 56, hence "//4=", which also pins the standard alphabet with "/".
  const Case cases[] = {
      {"", ""}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"abcde", "YWJjZGU="}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) EXPECT_EQ(base64_standard_encode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vx::commands
