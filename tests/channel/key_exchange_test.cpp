// The channel key exchange against the fake back end, and the retry of a
// start-up step while the back end is down.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "channel/api_urls.hpp"
#include "channel/platform_id.hpp"
#include "channel/channel_test_env.hpp"
#include "channel/perform_key_exchange.hpp"
#include "channel/retry_schedule.hpp"

namespace vx {
namespace {

using channel_test::backend;
using channel_test::wait_for;
using nlohmann::json;

constexpr const char* kPid = "Kx7PlatformIdForTests0123456789a";

std::string std_b64(const std::vector<unsigned char>& bytes) {
  // The length from libsodium counts the closing NUL: 32 bytes give 45, and the resize below
  // leaves 44 characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A valid public key whose standard Base64 holds "+" or "/".
std::string key_text_with_plus_or_slash() {
  // About three keys in four have such a character, so the loop ends after a few rounds.
  for (;;) {
    std::vector<unsigned char> pub(32), priv(32);
    randombytes_buf(priv.data(), 32);
    crypto_scalarmult_base(pub.data(), priv.data());
    std::string text = std_b64(pub);
    if (text.find_first_of("+/") != std::string::npos) return text;
  }
}

// Uses the process-wide back end and PLATFORMID, so SetUp puts both into a known state. The join
// comes first because a restart thread still running would replace the object behind backend().
class KeyExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_test::join_restart();
    backend().reset_all();
    PLATFORMID.write(kPid);
  }
  void TearDown() override { PLATFORMID.write("unknown"); }
};

TEST_F(KeyExchangeTest, AgreesTheSameKeyAsTheBackEnd) {
  auto key = wait_for(perform_key_exchange());
  ASSERT_TRUE(key) << key.error().display();
  // 32 bytes in unpadded Base64: ten groups of three give 40 characters and the last two bytes
  // give 3. Neither padding nor the two symbols of the standard alphabet may appear.
  EXPECT_EQ(key->size(), 43u);
  EXPECT_EQ(key->find_first_of("=+/"), std::string::npos);
  EXPECT_EQ(backend().sessions()[kPid], *key);

  auto second = wait_for(perform_key_exchange());
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *key);

  json reqs = backend().requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["path"], "/keyxchangedrust");
  const std::string body = reqs[0]["body"];
  // Declaration order, nulls written, compact.
  const std::string head = R"({"clientpublickey":{"kty":"EC","crv":"X25519","x":")";
  ASSERT_TRUE(body.starts_with(head)) << body;
  // 32 key bytes take 44 characters in padded Base64. The value is random, so only its form is
  // checked, while the fixed text around it is compared exactly.
  const std::string x = body.substr(head.size(), 44);
  EXPECT_EQ(x.back(), '=');
  EXPECT_EQ(body.substr(head.size() + 44),
            std::string(
                R"(","y":"","ext":true,"key_ops":null,"alg":null},"platformtype":"rustdesktop",)") +
                R"("platformid":")" + kPid + R"("})");
  std::map<std::string, std::string> headers;
  for (const auto& h : reqs[0]["headers"]) headers[h[0]] = h[1];
  EXPECT_EQ(headers["Content-Type"], "application/json");
  EXPECT_EQ(headers["platformid"], kPid);
  EXPECT_EQ(headers["platformtype"], "rustdesktop");
  EXPECT_EQ(headers.count("Authorization"), 0u);
}

TEST_F(KeyExchangeTest, ArrayFormOfTheReplyIsRead) {
  // The scripted key has no tie to a session in the back end, so only success is checked, not an
  // equal key. Array items are matched by position: the key first, then the message.
  backend().script("keyxchangedrust",
                   json{{"mode", "raw_body"},
                        {"body", json::array({json{{"kty", "EC"},
                                                   {"crv", "X25519"},
                                                   {"x", key_text_with_plus_or_slash()},
                                                   {"y", ""},
                                                   {"ext", true}},
                                              "ok"})
                                     .dump()}});
  auto key = wait_for(perform_key_exchange());
  ASSERT_TRUE(key) << key.error().display();
}

TEST_F(KeyExchangeTest, FailuresAndTheirTexts) {
  const std::string url = API_URLS->keyxchangedrust;
  std::string url_safe = key_text_with_plus_or_slash();
  const std::size_t at = url_safe.find_first_of("+/");
  // Swaps one symbol for its URL-safe twin and keeps its code and offset for the expected text:
  // '-' is 45 and '_' is 95.
  const char replaced = url_safe[at] == '+' ? '-' : '_';
  url_safe[at] = replaced;
  const json valid_key = {{"kty", "EC"},
                          {"crv", "X25519"},
                          {"x", key_text_with_plus_or_slash()},
                          {"y", ""},
                          {"ext", true}};
  struct Case {
    std::string name;
    json script;
    std::string text;
    bool prefix_only = false;
  };
  // The unpadded case cuts the 44-character text to 43 and so drops just the '='. The 31-byte and
  // all-zero keys decode well and fail only in the agreement.
  const std::vector<Case> cases = {
      {"500",
       {{"mode", "http_status"}, {"status", 500}, {"body", "{}"}},
       "Server responded with status: 500 Internal Server Error"},
      {"404",
       {{"mode", "http_status"}, {"status", 404}},
       "Server responded with status: 404 Not Found"},
      {"not JSON",
       {{"mode", "raw_body"}, {"body", "<html>"}},
       "Failed to parse JSON response: ",
       true},
      {"empty body", {{"mode", "raw_body"}, {"body", ""}}, "Failed to parse JSON response: ", true},
      {"no serverkey",
       {{"mode", "raw_body"}, {"body", R"({"message":"m"})"}},
       "Failed to parse JSON response: ",
       true},
      {"no message",
       {{"mode", "raw_body"}, {"body", json{{"serverkey", valid_key}}.dump()}},
       "Failed to parse JSON response: ",
       true},
      {"unpadded x",
       {{"mode", "serverkey_x"}, {"x", valid_key["x"].get<std::string>().substr(0, 43)}},
       "Failed to decode the server key: Invalid padding"},
      {"URL-safe x",
       {{"mode", "serverkey_x"}, {"x", url_safe}},
       "Failed to decode the server key: Invalid symbol " + std::to_string(int(replaced)) +
           ", offset " + std::to_string(at) + "."},
      {"31-byte x",
       {{"mode", "serverkey_x"}, {"x", std_b64(std::vector<unsigned char>(31, 5))}},
       "failed to generate secret key,KeyAgreementError"},
      {"all-zero result",
       {{"mode", "serverkey_x"}, {"x", std_b64(std::vector<unsigned char>(32, 0))}},
       "failed to generate secret key,KeyAgreementError"},
      {"connection reset",
       {{"mode", "reset"}},
       "Failed to send request: error sending request for url (" + url + ")",
       true},
      {"no answer within the time-out",
       {{"mode", "hang"}, {"seconds", 3}},
       "Failed to send request: error sending request for url (" + url + ")",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().script("keyxchangedrust", c.script);
    // One second is shorter than the 3 seconds of the hanging reply; the old value returns at the
    // end of each round.
    channel_test::ScopedEnv short_wait("VORMILEX_TIMEOUT_S", "1");
    ::testing::internal::CaptureStderr();
    auto key = wait_for(perform_key_exchange());
    // Fetched before the first assertion, because a capture left open by an early return would
    // break the next one.
    const std::string err_text = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind(), AppError::Kind::InternalError);
    if (c.prefix_only) {
      EXPECT_TRUE(key.error().detail().starts_with(c.text)) << key.error().detail();
    } else {
      EXPECT_EQ(key.error().detail(), c.text);
    }
    // Only a refused agreement is written to the error stream, without a line end.
    if (c.text.starts_with("failed to generate")) {
      EXPECT_EQ(err_text, c.text);
    }
    // In the serverkey_x cases the back end records a session although the client then refuses the
    // key; the other scripted replies leave none.
    EXPECT_EQ(backend().sessions().size(), c.script["mode"] == "serverkey_x" ? 1u : 0u);
    backend().reset_all();
  }
}

TEST_F(KeyExchangeTest, NothingIsSentWithoutAUsablePlatformId) {
  struct Case {
    std::string pid;
    AppError::Kind kind;
    std::string text;
  };
  // The first value marks an id that is not yet set; the second is set but cannot be an HTTP
  // header value because of its line break.
  for (const Case& c :
       {Case{"unknown", AppError::Kind::InternalError, "Platform id is not set"},
        Case{"id\nwith break", AppError::Kind::HeaderParseError, "failed to parse header value"}}) {
    SCOPED_TRACE(c.pid);
    PLATFORMID.write(c.pid);
    auto key = wait_for(perform_key_exchange());
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind(), c.kind);
    EXPECT_EQ(key.error().detail(), c.text);
  }
  EXPECT_TRUE(backend().requests().empty());
}

TEST(RetrySchedule, StartUpDelays) {
  // Attempts count from 1: the delay doubles from 2 to 16 seconds, then stays at 30 from the fifth
  // on.
  RetrySchedule s;
  std::vector<long> seconds;
  for (std::size_t n = 1; n <= 7; ++n) {
    seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(s.delay_after(n)).count());
  }
  EXPECT_EQ(seconds, (std::vector<long>{2, 4, 8, 16, 30, 30, 30}));
}

Task<AppResult<std::string>> exchange_attempt() { co_return co_await perform_key_exchange(); }

TEST_F(KeyExchangeTest, BackEndDownAtStartIsRetriedUntilItAnswers) {
  // The stop happens before this call returns, so the first attempt finds no back end. With waits
  // of 20, 40 and then 80 ms, attempts fall at 0, 20, 60, 140 ms and so on at the earliest,
  // several of them within the 400 ms.
  channel_test::restart_backend_later(std::chrono::milliseconds(400));
  RetrySchedule fast;
  fast.first_delays = {std::chrono::milliseconds(20), std::chrono::milliseconds(40)};
  fast.then_every = std::chrono::milliseconds(80);
  std::vector<std::string> failures;
  // Guards failures against a callback that runs off the test thread; the reads after wait_for
  // need no lock because the loop has ended.
  std::mutex m;
  auto key = wait_for(
      retry_with_schedule<std::string>(exchange_attempt, fast, [&](const AppError& e, std::size_t) {
        std::lock_guard lock(m);
        failures.push_back(e.detail());
      }));
  // The new back end can answer before the thread has stored it in g_backend, so backend() is
  // usable only after this join.
  channel_test::join_restart();
  ASSERT_TRUE(key) << key.error().display();
  ASSERT_FALSE(failures.empty());
  for (const auto& f : failures) EXPECT_TRUE(f.starts_with("Failed to send request: ")) << f;
  EXPECT_EQ(backend().sessions()[kPid], *key);
}

TEST_F(KeyExchangeTest, RetryStopsWhenTheCallerSaysSo) {
  PLATFORMID.write("unknown");
  int attempts = 0;
  auto attempt = [&attempts]() -> Task<AppResult<std::string>> {
    ++attempts;
    co_return co_await perform_key_exchange();
  };
  // The captures of a coroutine lambda live in the closure, not in the coroutine frame, so a
  // closure destroyed early would leave the reference to attempts dangling.
  std::function<Task<AppResult<std::string>>()> fn = attempt;  // kept alive for the whole loop
  // The last argument answers false, so the loop gives back the first error instead of waiting the
  // default 2 seconds and trying again.
  auto key =
      wait_for(retry_with_schedule<std::string>(fn, RetrySchedule{}, {}, [] { return false; }));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().detail(), "Platform id is not set");
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace vx
