// The HTTPS client against the fake back end used as a plain HTTPS server.
#include "channel/http/http_client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "http/http_test_env.hpp"
#include "support/fake_backend.hpp"
#include "channel/http/http_status_text.hpp"

namespace vx {
namespace {

using http_test::wait_for;
using nlohmann::json;

// Sets an environment variable for the length of a scope and puts the former state back in the
// destructor, which also runs when an ASSERT leaves the test early. Only the pointer to the name
// is kept, so the name must outlive the object; the callers pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed again, since an empty value is not the same
    // as none.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Each test gets its own server, so scripts and recorded requests never carry over from one test
// to another.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = testing::FakeBackend::start();
    // A fatal failure in SetUp keeps the test body from running with a null server_.
    ASSERT_TRUE(server_);
  }
  std::string url(const std::string& word) const { return server_->base_url() + word; }
  HttpRequest post(const std::string& word, std::string body = "{}") const {
    HttpRequest r;
    r.url = url(word);
    r.body = std::move(body);
    r.headers = {{"Content-Type", "application/json"}};
    return r;
  }
  // The headers the server saw in its last request, lower-cased names.
  std::map<std::string, std::string> last_headers() {
    json reqs = server_->requests();
    std::map<std::string, std::string> out;
    // back() on an empty list would be undefined, so no request gives an empty map.
    if (reqs.empty()) return out;
    for (const auto& h : reqs.back()["headers"]) {
      std::string name = h[0];
      // The cast matters because tolower is undefined for negative char values. Should a name
      // occur twice, the later value wins.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out[name] = h[1];
    }
    return out;
  }
  std::unique_ptr<testing::FakeBackend> server_;
};

TEST_F(HttpClientTest, PostCarriesBodyAndHeadersAndReturnsStatusAndBody) {
  // 201 instead of the usual 200 shows that the scripted status comes through and that success is
  // not tied to 200 alone.
  server_->script("echo", json{{"mode", "raw_body"}, {"status", 201}, {"body", "hello"}});
  HttpRequest r = post("echo", R"({"a":1})");
  r.headers.push_back({"platformid", "PID"});
  r.headers.push_back({"Authorization", ""});
  auto got = http_send_blocking(r);
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->status, 201);
  EXPECT_EQ(got->body, "hello");
  EXPECT_TRUE(got->is_success());
  EXPECT_EQ(got->status_text(), "201 Created");

  auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["method"], "POST");
  EXPECT_EQ(reqs[0]["body"], R"({"a":1})");
  auto headers = last_headers();
  EXPECT_EQ(headers["platformid"], "PID");
  // An empty value is still sent, not dropped.
  ASSERT_TRUE(headers.count("authorization"));
  // operator[] would also give "" for a header that is missing, so the count check has to come
  // first.
  EXPECT_EQ(headers["authorization"], "");
}

TEST_F(HttpClientTest, GetAndAsyncSend) {
  server_->script("page", json{{"mode", "raw_body"}, {"body", "icon"}});
  HttpRequest r;
  r.method = "GET";
  r.url = url("page");
  auto got = wait_for(http_send(http_test::runtime(), r));
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->body, "icon");
  EXPECT_EQ(server_->requests()[0]["method"], "GET");

  // The stand-in IP-echo service answers plain text.
  r.url = server_->ip_echo_url();
  // r is still a GET, only its URL has changed. The final line break in the body shows that the
  // client does not trim; that is left to callers.
  auto ip = http_send_blocking(r);
  ASSERT_TRUE(ip) << ip.error().display();
  EXPECT_EQ(ip->body, "203.0.113.7\n");
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotFailures) {
  struct Case {
    int status;
    std::string text;
  };
  for (const Case& c : {Case{404, "404 Not Found"}, Case{500, "500 Internal Server Error"},
                        Case{302, "302 Found"}}) {
    SCOPED_TRACE(c.status);
    // Location is sent with every status, but it matters for 302, where a client that follows
    // redirects would ask for "elsewhere".
    server_->script("x", json{{"mode", "http_status"},
                              {"status", c.status},
                              {"body", "oops"},
                              {"headers", {{"Location", url("elsewhere")}}}});
    auto got = http_send_blocking(post("x"));
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->status_text(), c.text);
    EXPECT_FALSE(got->is_success());
  }
  // The redirect was not followed.
  for (const auto& r : server_->requests()) EXPECT_NE(r["endpoint"], "elsewhere");
}

TEST_F(HttpClientTest, BodyBrokenOffAfterTheStatus) {
  // The status line has already arrived when the body breaks off, so the result is an answer with
  // status 200 and body_error set, not a failed send. Callers must look at body_error before they
  // use the body.
  server_->script("cut", json{{"mode", "truncated"}, {"status", 200}, {"body", "{\"status\""}});
  auto got = http_send_blocking(post("cut"));
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->status, 200);
  ASSERT_TRUE(got->body_error);
  EXPECT_TRUE(
      got->body_error->starts_with("request or response body error for url (" + url("cut") + ")"))
      << *got->body_error;
}

TEST_F(HttpClientTest, RedirectFollowedOnlyWhenAsked) {
  // The two scripts form a chain: "from" answers 307 with the address of "to". The caller sees
  // only the last answer, so 200 and not 307.
  server_->script(
      "from",
      json{{"mode", "http_status"}, {"status", 307}, {"headers", {{"Location", url("to")}}}});
  server_->script("to", json{{"mode", "raw_body"}, {"body", "arrived"}});
  HttpRequest r = post("from");
  r.follow_redirects = true;
  auto got = http_send_blocking(r);
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "arrived");
}

TEST_F(HttpClientTest, SendFailuresNameTheUrl) {
  const std::string target = url("slow");
  struct Case {
    std::string name;
    json script;
    std::optional<std::string> ca;
  };
  // The last case has no script because the TLS handshake fails before a request could be
  // answered; it brings a CA file that did not sign the server's certificate.
  const std::vector<Case> cases = {
      {"server never answers", json{{"mode", "hang"}, {"seconds", 5}}, std::nullopt},
      {"connection reset", json{{"mode", "reset"}}, std::nullopt},
      {"certificate of another CA", nullptr, server_->other_ca_file()},
  };
  // One second is shorter than the five the server hangs, so the client gives up first.
  ScopedEnv timeout("VORMILEX_TIMEOUT_S", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.script.is_null()) server_->script("slow", c.script);
    // The optional sets the CA bundle only for the case that has one, and its end at each turn of
    // the loop restores the former bundle.
    std::optional<ScopedEnv> ca;
    if (c.ca) ca.emplace("VORMILEX_CA_BUNDLE", *c.ca);
    auto got = http_send_blocking(post("slow"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), AppError::Kind::NetworkError);
    EXPECT_TRUE(got.error().detail().starts_with("error sending request for url (" + target + ")"))
        << got.error().detail();
    // display() puts "Network request failed: " in front of the text that detail() gives alone.
    EXPECT_TRUE(got.error().display().starts_with("Network request failed: error sending request"));
  }
}

TEST_F(HttpClientTest, UnreachableServerFailsLikeASendFailure) {
  // The address is built while the server still runs, then the server is stopped so that its port
  // no longer answers.
  const std::string target = "https://127.0.0.1:" + std::to_string(server_->port()) + "/x";
  server_->stop();
  HttpRequest r;
  r.url = target;
  auto got = http_send_blocking(r);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().detail().starts_with("error sending request for url (" + target + ")"));
}

TEST_F(HttpClientTest, RefusedRequestsSendNothing) {
  struct Case {
    std::string name;
    HttpRequest request;
    AppError::Kind kind;
  };
  // Each request differs from a valid post in one point, so the refusal can only come from that
  // point: the scheme, a CR LF that would begin a second header line, the control character 0x7F,
  // or the method.
  HttpRequest plain = post("x");
  plain.url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/x";
  HttpRequest newline = post("x");
  newline.headers.push_back({"platformid", "a\r\nInjected: yes"});
  HttpRequest del = post("x");
  del.headers.push_back({"Authorization", std::string("tok\x7f")});
  HttpRequest method = post("x");
  method.method = "DELETE";
  const std::vector<Case> cases = {
      {"plain http", plain, AppError::Kind::NetworkError},
      {"line break in a header", newline, AppError::Kind::HeaderParseError},
      {"DEL in a header", del, AppError::Kind::HeaderParseError},
      {"unsupported method", method, AppError::Kind::NetworkError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = http_send_blocking(c.request);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), c.kind);
    // Header errors are checked by kind only; the "builder error" prefix belongs to the network
    // kind.
    if (c.kind == AppError::Kind::NetworkError) {
      EXPECT_TRUE(got.error().detail().starts_with("builder error for url ("))
          << got.error().detail();
    }
  }
  // Checked after the loop, so it covers all four cases at once.
  EXPECT_TRUE(server_->requests().empty());
}

TEST(HttpStatusText, StandardAndUnknownCodes) {
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
  // 299 lies in the success range but has no standard phrase, so the placeholder takes its place.
  EXPECT_EQ(http_status_text(299), "299 <unknown status code>");
  EXPECT_EQ(http_status_text(418), "418 I'm a teapot");
}

}  // namespace
}  // namespace vx
