// The transport, the sealed round trip and their failure texts and log
// records, against the fake back end.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "channel/allinonehandling.hpp"
#include "channel/api_urls.hpp"
#include "channel/performnetworkoperation.hpp"
#include "channel/platform_id.hpp"
#include "channel/channel_test_env.hpp"
#include "channel/perform_key_exchange.hpp"
#include "records/structs/backend.hpp"
#include "records/structs/credentials.hpp"

namespace vx {
namespace {

using channel_test::backend;
using channel_test::LogWatch;
using channel_test::wait_for;
using nlohmann::json;

// Runs the client's network calls against a scripted back end and checks the answers together with
// the log records. The fixture gives both sides the same platform id and channel key, so a case
// that changes one setting or one endpoint's script isolates one failure. Plain calls go through
// post and return the envelope; sealed calls go through sealed or allinonehandling, which also
// seal the request and open the reply. A LogWatch opened before the call collects the records it
// leaves. The two settings, the back end and the endpoint table outlive a single test, so each
// test starts from the state SetUp writes.
constexpr const char* kPid = "Tr4nsportPlatformIdForTests01234";
constexpr const char* kKey = "Sl2dW6TOLeFyjjv0gDUPJeB-IclH0Z4zdvCbPB4WF0I";
constexpr const char* kToken = "tok-owner";

// Builds the debug form in which an inner error appears inside an outer text. "Decryption failure"
// becomes InternalError(, a line break, four spaces, the quoted text with a comma, a line break
// and the closing parenthesis. The text goes in as it stands, with no escaping, so use it for
// messages without quotes or backslashes.
std::string quoted_debug(const std::string& text) {
  return "InternalError(\n    \"" + text + "\",\n)";
}

class TransportTest : public ::testing::Test {
 protected:
  // The reset comes before the session key and the account are added, so that both belong to the
  // fresh state. The key is written on both sides: NETWORKKEY for the client and set_session_key
  // for the back end, under the same platform id. A change to one alone breaks every sealed call.
  void SetUp() override {
    channel_test::join_restart();
    backend().reset_all();
    PLATFORMID.write(kPid);
    NETWORKKEY.write(kKey);
    backend().set_session_key(kPid, kKey);
    backend().add_account({{"mobileno", "5551234"}, {"pass", "p"}, {"token", kToken}});
  }
  // "unknown" is the value the calls report as not set, so a later test that skips this fixture
  // doesn't inherit a working id or key.
  void TearDown() override {
    PLATFORMID.write("unknown");
    NETWORKKEY.write("unknown");
  }

  // Sends a ready payload straight through the transport. No sealing takes place, so NETWORKKEY
  // plays no part, and the result is the envelope with its payload still unopened.
  AppResult<CommonApiResponse> post(const std::string& word, std::optional<std::string> token) {
    return wait_for(
        performnetworkoperation(backend().base_url() + word, "c2VhbGVk", std::move(token)));
  }
  // Returns the opened reply as text, before it is read into a record. Leaving the token out sends
  // the owner's; a call without a token has to pass std::nullopt.
  Result<std::string, ApiError> sealed(const std::string& url, const json& request,
                                       std::optional<std::string> token = kToken) {
    return wait_for(allinonehandling_text(url, request.dump(), std::move(token)));
  }
  // The back end lists headers as pairs of name and value. The map keeps the last value of a
  // repeated name, so a count of 1 proves presence, not that the header was sent once. Names are
  // compared with their case.
  std::map<std::string, std::string> headers_of(const json& request) {
    std::map<std::string, std::string> out;
    for (const auto& h : request["headers"]) out[h[0]] = h[1];
    return out;
  }
};

TEST_F(TransportTest, EndpointTableJoinsBaseUrlAndPathWords) {
  const std::string base = backend().base_url();
  EXPECT_EQ(API_URLS->keyxchangedrust, base + "keyxchangedrust");
  EXPECT_EQ(API_URLS->tchehaucoknep, base + "tchehaucoknep");
  EXPECT_EQ(API_URLS->resendotp, base + "resendotp");
  EXPECT_EQ(API_URLS->shareforuser, base + "shareforuser");
  EXPECT_EQ(&*API_URLS, &*API_URLS);  // one table
  // Base and word are joined with no separator, so a base ending in "/api" gives "/apiusercheck".
  // Whoever sets the variable has to supply the closing slash.
  channel_test::ScopedEnv no_slash("VORMILEX_BACKEND_URL", "https://127.0.0.1:1/api");
  ApiUrls fresh = init_api_urls();
  EXPECT_EQ(fresh.usercheck, "https://127.0.0.1:1/apiusercheck");
  EXPECT_EQ(fresh.sharegetdetailsforcred, "https://127.0.0.1:1/apisharegetdetailsforcred");
  // The process table was built once and does not follow the setting.
  EXPECT_EQ(API_URLS->usercheck, base + "usercheck");
}

// The token has three states: absent sends no Authorization header, empty sends the header with an
// empty value, and a text is sent unchanged with no scheme word before it.
TEST_F(TransportTest, HeadersAndBody) {
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> authorization;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"", ""}, Case{"tok-x", "tok-x"}}) {
    SCOPED_TRACE(c.token.value_or("<none>"));
    // Clears the requests of the previous turn, so that requests()[0] below is the one this turn
    // sends.
    backend().reset();
    backend().script("usercheck", json{{"mode", "raw_body"}, {"body", R"({"status":"ok"})"}});
    auto got = post("usercheck", c.token);
    ASSERT_TRUE(got) << got.error().display();
    json req = backend().requests()[0];
    EXPECT_EQ(req["body"], R"({"payload":"c2VhbGVk"})");
    auto h = headers_of(req);
    EXPECT_EQ(h["Content-Type"], "application/json");
    EXPECT_EQ(h["platformid"], kPid);
    EXPECT_EQ(h["platformtype"], "rustdesktop");
    if (c.authorization) {
      // The count is checked before the value because h["Authorization"] inserts an empty entry
      // when the name is absent, and the empty-token case would then pass without any header.
      ASSERT_EQ(h.count("Authorization"), 1u);
      EXPECT_EQ(h["Authorization"], *c.authorization);
    } else {
      EXPECT_EQ(h.count("Authorization"), 0u);
    }
  }
}

// An envelope may come as an object or as an array read by position. Each body runs through the
// same call, and a readable one must leave no error record.
TEST_F(TransportTest, EnvelopeForms) {
  struct Case {
    std::string body;
    std::optional<CommonApiResponse> envelope;  // none: the read fails
    // Looked for anywhere in the error text, and used only when envelope is empty.
    std::string error_part;
  };
  // By position the fields are status, message, payload and credentials. An object may leave out
  // all but status, and null counts as absent; the unknown key x is ignored. An array gets no such
  // leniency: ["ok","msg","pay"] fails although the fourth value could have been null. A repeated
  // key or text after the closing brace fails too.
  const std::vector<Case> cases = {
      {R"({"status":"error","message":"m"})",
       CommonApiResponse{"error", "m", std::nullopt, std::nullopt}, ""},
      {R"({"credentials":null,"payload":"p","status":"ok","x":[1]})",
       CommonApiResponse{"ok", std::nullopt, "p", std::nullopt}, ""},
      {R"(["ok","msg","pay",null])", CommonApiResponse{"ok", "msg", "pay", std::nullopt}, ""},
      {R"(["ok","msg","pay"])", std::nullopt, "struct CommonApiResponse with 4 elements"},
      {R"({"message":"x"})", std::nullopt, "missing field `status`"},
      {R"({"status":"a","status":"b"})", std::nullopt, "duplicate field `status`"},
      {"", std::nullopt, "EOF while parsing a value"},
      {R"({"status":"ok"} x)", std::nullopt, "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    backend().script("usercheck", json{{"mode", "raw_body"}, {"body", c.body}});
    // Opened anew in each turn, so the exact comparisons below see the records of one call only.
    LogWatch logs;
    auto got = post("usercheck", std::nullopt);
    if (c.envelope) {
      ASSERT_TRUE(got) << got.error().display();
      EXPECT_EQ(*got, *c.envelope);
      EXPECT_EQ(logs.messages(),
                std::vector<std::string>{"front_commands performnetworkoperation called"});
    } else {
      ASSERT_FALSE(got);
      const std::string text = got.error().detail();
      EXPECT_TRUE(text.starts_with("Failed to parse JSON response: error decoding response body"))
          << text;
      EXPECT_NE(text.find(c.error_part), std::string::npos) << text;
      auto records = logs.records();
      // The first record announces the call, the second reports the failure.
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[1].message, "performnetworkoperation error: Failed to parse JSON response");
      EXPECT_EQ(records[1].level, LogLevel::Error);
      EXPECT_EQ(records[1].file, "src/api_db_processing/common");
      // The record holds the cause without the prefix, because its message already says that
      // parsing failed. Cutting the 31 characters of the prefix, colon and space included, from
      // the error text must leave exactly the logged value.
      EXPECT_EQ(*records[1].object,
                (json{{"error", text.substr(strlen("Failed to parse JSON response: "))}}));
    }
  }
}

// Each case breaks the exchange at another point, and both the returned text and the error record
// have to name that point.
TEST_F(TransportTest, TransportFailures) {
  const std::string url = backend().base_url() + "usercheck";
  struct Case {
    std::string name;
    json script;
    // Compared as a prefix, since what follows the address depends on the underlying network
    // error.
    std::string text;
    std::string record;
    json object;  // null: only checked to start like the text's tail
  };
  // An error status decides before the body is looked at: the 500 case carries a readable envelope
  // and still fails. 599 has no standard reason phrase, hence the placeholder. Reset and hang fail
  // while the request is being sent and share one text; a body that breaks off fails later, so it
  // is reported as a parse failure.
  const std::vector<Case> cases = {
      {"500",
       {{"mode", "http_status"}, {"status", 500}, {"body", R"({"status":"ok"})"}},
       "HTTP request failed with status: 500 Internal Server Error",
       "performnetworkoperation error: HTTP request status error",
       {{"error", "500 Internal Server Error"}}},
      {"599",
       {{"mode", "http_status"}, {"status", 599}},
       "HTTP request failed with status: 599 <unknown status code>",
       "performnetworkoperation error: HTTP request status error",
       {{"error", "599 <unknown status code>"}}},
      {"reset",
       {{"mode", "reset"}},
       "HTTP request failed: Network request failed: error sending request for url (" + url + ")",
       "performnetworkoperation error: HTTP request failed",
       nullptr},
      {"body broken off",
       {{"mode", "truncated"}},
       "Failed to parse JSON response: request or response body error for url (" + url + ")",
       "performnetworkoperation error: Failed to parse JSON response",
       nullptr},
      {"hang",
       {{"mode", "hang"}, {"seconds", 3}},
       "HTTP request failed: Network request failed: error sending request for url (" + url + ")",
       "performnetworkoperation error: HTTP request failed",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().script("usercheck", c.script);
    // One second is shorter than the three seconds of the hang case, so there the client gives up
    // first. The variable has to be set before the call is made.
    channel_test::ScopedEnv short_wait("VORMILEX_TIMEOUT_S", "1");
    LogWatch logs;
    auto got = post("usercheck", std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().detail().starts_with(c.text)) << got.error().detail();
    auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].message, c.record);
    EXPECT_EQ(records[1].level, LogLevel::Error);
    if (!c.object.is_null()) {
      EXPECT_EQ(*records[1].object, c.object);
    } else {
      // The record carries the failure; the error text adds its own prefix.
      const std::string logged = (*records[1].object)["error"];
      // Checked from the end because only the prefix differs: the error text is that prefix
      // followed by the logged cause.
      EXPECT_TRUE(got.error().detail().ends_with(logged)) << logged;
    }
  }
}

// Settings and header values are checked before anything is sent. An unset platform id leaves only
// the "called" record, unlike the failures above, which add an error record of their own.
TEST_F(TransportTest, UnsetPlatformIdSendsNothingAndLogsNoFailure) {
  PLATFORMID.write("unknown");
  LogWatch logs;
  auto got = post("usercheck", kToken);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().detail(), "performnetworkoperation platformid is not set: unknown");
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>{"front_commands performnetworkoperation called"});
  EXPECT_TRUE(backend().requests().empty());

  PLATFORMID.write(kPid);
  // A line feed would end the Authorization line and turn "Injected: 1" into a header of its own.
  // The token is refused with its own error kind, and no request reaches the back end.
  auto bad_token = post("usercheck", std::string("tok\nInjected: 1"));
  ASSERT_FALSE(bad_token);
  EXPECT_EQ(bad_token.error().kind(), AppError::Kind::HeaderParseError);
  EXPECT_TRUE(backend().requests().empty());
}

// The cases follow the steps of a sealed call: seal, send, check the status, look for the payload,
// open it. The prefix of the error text tells at which step the call stopped.
TEST_F(TransportTest, SealedRoundTripFailures) {
  const std::string url = API_URLS->usercheck;
  const json request = {{"mobileno", "5551234"}};
  struct Case {
    std::string name;
    json script;             // null: no script
    std::string key;         // NETWORKKEY for the call
    std::string platformid;  // PLATFORMID for the call
    std::string text;
    std::vector<std::string> records;
    // Dereferenced without a check at the end of the loop, so each case has to set it.
    std::optional<std::string> logged;  // the "error" of the last record
  };
  const std::string called = "front_commands performnetworkoperation called";
  // The returned text wraps an inner error in its debug form, while the record uses the plain
  // "Internal error: ..." form. The record lists show who logs: a missing key stops before the
  // transport is called, a missing platform id is logged by the outer call alone, and a 404 is
  // logged by both. Status "Error" with a capital isn't taken as the error status, so that case
  // gets as far as the payload check.
  const std::vector<Case> cases = {
      {"channel key not set",
       nullptr,
       "unknown",
       kPid,
       "encrypted_payload_result error: " +
           quoted_debug("network_encrypt NETWORKKEY is not set: unknown"),
       {"allinonehandling: encrypted_payload_result error"},
       "Internal error: network_encrypt NETWORKKEY is not set: unknown"},
      {"platform id not set",
       nullptr,
       kKey,
       "unknown",
       "performnetworkoperation error: " +
           quoted_debug("performnetworkoperation platformid is not set: unknown"),
       {called, "allinonehandling: performnetworkoperation error"},
       "Internal error: performnetworkoperation platformid is not set: unknown"},
      {"404",
       {{"mode", "http_status"}, {"status", 404}},
       kKey,
       kPid,
       "performnetworkoperation error: " +
           quoted_debug("HTTP request failed with status: 404 Not Found"),
       {called, "performnetworkoperation error: HTTP request status error",
        "allinonehandling: performnetworkoperation error"},
       "Internal error: HTTP request failed with status: 404 Not Found"},
      {"status error without message",
       {{"mode", "status_error"}},
       kKey,
       kPid,
       "server status error: no message",
       {called, "allinonehandling: server status error"},
       "no message"},
      {"status error with message",
       {{"mode", "status_error"}, {"message", "blocked"}},
       kKey,
       kPid,
       "server status error: blocked",
       {called, "allinonehandling: server status error"},
       "blocked"},
      {"other status, no payload",
       {{"mode", "no_payload"}, {"status", "Error"}, {"message", "nothing"}},
       kKey,
       kPid,
       "server payload is empty: nothing",
       {called, "allinonehandling: server payload is empty"},
       "nothing"},
      {"no payload, no message",
       {{"mode", "no_payload"}},
       kKey,
       kPid,
       "server payload is empty: no message",
       {called, "allinonehandling: server payload is empty"},
       "no message"},
      {"sealed under another key",
       {{"mode", "wrong_key"}},
       kKey,
       kPid,
       "allinonehandling decrypted_result error: " + quoted_debug("Decryption failure"),
       {called, "allinonehandling: decrypted_result error"},
       "Internal error: Decryption failure"},
      {"payload not base64",
       {{"mode", "bad_base64"}},
       kKey,
       kPid,
       "allinonehandling decrypted_result error: " +
           quoted_debug("Invalid decoded_data base64 input"),
       {called, "allinonehandling: decrypted_result error"},
       "Internal error: Invalid decoded_data base64 input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().reset();
    if (!c.script.is_null()) backend().script("usercheck", c.script);
    // Both settings are written in every turn, because an earlier case may have left "unknown" in
    // one of them.
    NETWORKKEY.write(c.key);
    PLATFORMID.write(c.platformid);
    LogWatch logs;
    auto got = sealed(url, request, std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), ApiError::Kind::InternalError);
    EXPECT_EQ(got.error().text(), c.text);
    EXPECT_EQ(logs.messages(), c.records);
    auto records = logs.records();
    // Ends the test on an empty list, since back() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, LogLevel::Error);
    EXPECT_EQ(records.back().file, "src/api_db_processing/common");
    EXPECT_EQ(*records.back().object, (json{{"error", *c.logged}}));
    // Without a key nothing can be sealed, and without a platform id nothing is sent, so in both
    // cases the back end must have seen no request.
    if (c.key == "unknown" || c.platformid == "unknown") {
      EXPECT_TRUE(backend().requests().empty());
    }
  }
}

// First lets the back end answer by itself, then scripts the text inside the sealed reply to test
// how it is read into a record.
TEST_F(TransportTest, ReplyRecordReading) {
  LogWatch logs;
  auto phone = wait_for(allinonehandling<DecryptedPhoneApi>(
      API_URLS->usercheck, R"({"mobileno":"5550000"})", std::nullopt));
  ASSERT_TRUE(phone) << phone.error().text();
  // SetUp adds an account for 5551234 only, so 5550000 is new to the back end.
  EXPECT_TRUE(phone->newuser);
  EXPECT_FALSE(phone->salt.empty());
  // What the back end opened is what was sealed.
  EXPECT_EQ(backend().requests().back()["opened"], R"({"mobileno":"5550000"})");

  struct Case {
    std::string payload;
    std::optional<std::string> error;
  };
  // An array gives newuser, salt and message in that order and needs all three. An object may have
  // them in any order, with unknown keys and surrounding blanks. A missing field is reported where
  // the object ends: the closing brace of the third payload is its 30th character, hence column
  // 30.
  const std::vector<Case> cases = {
      {R"([false,"s","m"])", std::nullopt},
      {R"( {"message":"m","salt":"s","newuser":true,"other":{"a":[1]}} )", std::nullopt},
      {R"({"newuser":true,"message":"m"})", "missing field `salt` at line 1 column 30"},
      {R"([true,"s"])", "invalid length 2, expected struct DecryptedPhoneApi with 3 elements"},
      {R"({"newuser":"yes","salt":"s","message":"m"})", "invalid type"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    backend().script("usercheck", json{{"mode", "payload_text"}, {"text", c.payload}});
    // A second watch for this turn alone; the outer one has been collecting since the first call.
    LogWatch quiet;
    auto got = wait_for(allinonehandling<DecryptedPhoneApi>(
        API_URLS->usercheck, R"({"mobileno":"5550000"})", std::nullopt));
    if (!c.error) {
      ASSERT_TRUE(got) << got.error().text();
      // A reply that was read has no error, so the checks below don't apply to it.
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().text().starts_with("allinonehandling Failed to parse JSON response: " +
                                               *c.error))
        << got.error().text();
    // A reply that does not read is not logged here.
    EXPECT_EQ(quiet.messages(),
              std::vector<std::string>{"front_commands performnetworkoperation called"});
  }
}

// (g++ 12 cannot build braced JSON values inside a coroutine.)
Task<Result<DecryptedPhoneApi, ApiError>> phone_check(std::string request) {
  // The request is a by-value parameter, so the coroutine frame owns the text while the call is
  // suspended.
  co_return co_await allinonehandling<DecryptedPhoneApi>(API_URLS->usercheck, std::move(request),
                                                         std::nullopt);
}

// Starts eight calls together, each with its own number. The salt belongs to a number, so a reply
// handed to the wrong caller shows up as a salt that doesn't match.
TEST_F(TransportTest, ConcurrentCallsKeepTheirOwnReplies) {
  constexpr int kCalls = 8;
  // Sized once and never grown, so the pointer given to the tasks stays valid. Each task writes
  // only its own slot, which is why no lock is needed. A slot stays empty until its reply arrives.
  std::vector<std::optional<Result<DecryptedPhoneApi, ApiError>>> replies(kCalls);
  std::atomic<int> done{0};
  for (int i = 0; i < kCalls; ++i) {
    // The lambda captures nothing and takes the index and pointers as parameters. Parameters are
    // copied into the coroutine frame, whereas captures would live in the closure, a temporary
    // that is gone once this statement ends while the task may still be running.
    channel_test::runtime().spawn(
        [](int n, std::vector<std::optional<Result<DecryptedPhoneApi, ApiError>>>* out,
           std::atomic<int>* finished) -> Task<void> {
          (*out)[n].emplace(
              co_await phone_check(R"({"mobileno":"55500)" + std::to_string(n) + R"("})"));
          // Counted only after the slot is filled, so a reader that sees all eight counted also
          // sees all eight replies.
          ++*finished;
        }(i, &replies, &done),
        "concurrent phone check");
  }
  // Waits at most 1000 times 10 ms, about ten seconds, so a lost reply fails the test instead of
  // blocking it.
  for (int waited = 0; done < kCalls && waited < 1000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(done, kCalls);
  std::map<std::string, std::string> salts;  // the back end's salt per number
  const json accounts = backend().control("GET", "/accounts")["accounts"];
  // Goes through iterators because the number is the key of each account, and a plain range loop
  // over a JSON object yields only the values.
  for (auto it = accounts.begin(); it != accounts.end(); ++it) salts[it.key()] = (*it)["salt"];
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(*replies[i]) << replies[i]->error().text();
    // The same text the task sent: for i = 3 it is "555003".
    EXPECT_EQ((*replies[i])->salt, salts["55500" + std::to_string(i)]);
  }
}

// Every sealed endpoint, in an order in which the back end's state allows
// each call: the request goes out sealed and the reply opens into its record.
TEST_F(TransportTest, EverySealedEndpointRoundTrips) {
  // Opened before the first call, because the search for secrets near the end has to cover the
  // records of every call up to there.
  LogWatch logs;
  // Gives the share further down one recipient with an account and a token of its own.
  backend().add_account({{"mobileno", "5559999"}, {"pass", "q"}, {"token", "tok-friend"}});
  const ApiUrls& u = *API_URLS;

  // Reports a failure without ending the test and then returns a null value. contains() on null is
  // false, so the caller's own check fails as well instead of throwing.
  auto call = [&](const std::string& url, const json& request, std::optional<std::string> token) {
    auto got = sealed(url, request, std::move(token));
    EXPECT_TRUE(got) << url << ": " << got.error().text();
    return got ? json::parse(*got) : json();
  };

  EXPECT_TRUE(call(u.usercheck, {{"mobileno", "5551234"}}, std::nullopt).contains("salt"));
  EXPECT_TRUE(call(u.verifyotp, {{"mobileno", "5551234"}, {"otp", "123456"}}, std::nullopt)
                  .contains("newuser"));
  EXPECT_TRUE(call(u.resendotp, {{"mobileno", "5551234"}}, std::nullopt).contains("message"));
  auto login = wait_for(allinonehandling<DecryptedUserAuthApi>(
      u.userauth, json{{"mobileno", "5551234"}, {"pass", "p"}}.dump(), std::nullopt));
  ASSERT_TRUE(login) << login.error().text();
  // The login has to return the fixture's token, the same one the guarded calls below send.
  EXPECT_EQ(login->token, kToken);
  auto init = wait_for(allinonehandling<ReturnApiInitPhoneAuthInterface>(
      u.athtnipoheun, json{{"ip", "127.0.0.1"}, {"mobileno", "5551234"}, {"os", "windows"}}.dump(),
      std::nullopt));
  ASSERT_TRUE(init) << init.error().text();
  // Uses the request id issued by the init call just before, so the two can't be swapped.
  auto check = wait_for(allinonehandling<ReturnApiCheckPhoneAuthInterface>(
      u.tchehaucoknep, json{{"mobileno", "5551234"}, {"requestid", init->requestid}}.dump(),
      std::nullopt));
  ASSERT_TRUE(check) << check.error().text();
  EXPECT_TRUE(check->success);
  EXPECT_EQ(check->token, std::optional<std::string>(kToken));

  // The uid returned here ties the next steps together: edit, share, share details, unshare and
  // delete all name it.
  auto added = wait_for(allinonehandling<DecryptedAddCredentialsApi>(
      u.addcredentials, json{{"credentials", "U2FsdGVk"}}.dump(), kToken));
  ASSERT_TRUE(added) << added.error().text();
  auto edited = wait_for(allinonehandling<DecryptedEditDeleteCredentialsApi>(
      u.editcredentials, json{{"credentials", "U2FsdGVkMg"}, {"uid", added->uid}}.dump(), kToken));
  ASSERT_TRUE(edited) << edited.error().text();
  auto listed = wait_for(allinonehandling<DecryptedCredentialsApi>(
      u.getcredentials, json{{"mobileno", "5551234"}}.dump(), kToken));
  ASSERT_TRUE(listed) << listed.error().text();
  // One entry holding the new text shows that the edit replaced the stored credential and didn't
  // add a second one.
  ASSERT_EQ(listed->credentials.size(), 1u);
  EXPECT_EQ(listed->credentials[0].credentials, "U2FsdGVkMg");

  // Shares with two numbers, of which only 5559999 has an account. The other must come back as
  // unregistered, and the details below must list a single share.
  auto shared = wait_for(allinonehandling<DecryptedTempSaveCredentialsApi>(
      u.sharesavecredtemp,
      json{{"credentials", "c"},
           {"credentialuid", added->uid},
           {"expiredate", "2027-01-01"},
           {"shareddate", "2026-12-26"},
           {"sharedusermobile", {"5559999", "5550001"}},
           {"sharetype", "view"}}
          .dump(),
      kToken));
  ASSERT_TRUE(shared) << shared.error().text();
  EXPECT_EQ(shared->unregistereduser, std::vector<std::string>{"5550001"});
  auto details = wait_for(allinonehandling<DecryptedShareDetailsCredentialsApi>(
      u.sharegetdetailsforcred, json{{"credentialuid", added->uid}}.dump(), kToken));
  ASSERT_TRUE(details) << details.error().text();
  ASSERT_EQ(details->sharedetails.size(), 1u);
  // Now the recipient's side, with the recipient's token. The uid of the waiting record is what
  // the next call needs to accept the share.
  auto mine = wait_for(allinonehandling<DecryptedShareDetailsCredentialsUserApi>(
      u.sharegetcreduser, json{{"mobileno", "5559999"}}.dump(), "tok-friend"));
  ASSERT_TRUE(mine) << mine.error().text();
  ASSERT_EQ(mine->temprecords.size(), 1u);
  auto saved = wait_for(allinonehandling<DecryptedShareSaveCredentialsUserApi>(
      u.sharesavecreduser,
      json{{"credentials", "c2"}, {"credtempuid", mine->temprecords[0].uid}}.dump(), "tok-friend"));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(saved->records.ownermobileno, "5551234");
  EXPECT_TRUE(call(u.shareforuser, {{"mobileno", "5551234"}}, kToken).contains("message"));
  // The share is removed first and the credential last, since every step before this one still
  // refers to its uid.
  auto unshared = wait_for(allinonehandling<DecryptedEditDeleteCredentialsApi>(
      u.sharedeletecred, json{{"credentialuid", added->uid}}.dump(), kToken));
  ASSERT_TRUE(unshared) << unshared.error().text();
  auto deleted = wait_for(allinonehandling<DecryptedEditDeleteCredentialsApi>(
      u.deletecredentials, json{{"uid", added->uid}}.dump(), kToken));
  ASSERT_TRUE(deleted) << deleted.error().text();

  // The record is a string that happens to contain JSON. It has to come back as the same text, not
  // as a parsed array.
  auto saved_dir = wait_for(allinonehandling<DecryptedSaveDirectoryApi>(
      u.saveuserdirectory, json{{"mobileno", "5551234"}, {"record", "[{\"n\":1}]"}}.dump(),
      kToken));
  ASSERT_TRUE(saved_dir) << saved_dir.error().text();
  auto dir = wait_for(allinonehandling<DecryptedGetDirectoryApi>(u.getuserdirectory,
                                                                 R"({"nothing":"none"})", kToken));
  ASSERT_TRUE(dir) << dir.error().text();
  EXPECT_EQ(dir->records, "[{\"n\":1}]");

  // Registers the device under the id that the lookup and the three fingerprint calls below refer
  // to.
  auto reg = wait_for(allinonehandling<DecryptedGetBleDeviceApi>(
      u.regbledevice,
      json{{"deviceid", "VX-KEY"}, {"devicename", "VX-KEY"}, {"mobileno", "5551234"}}.dump(),
      kToken));
  ASSERT_TRUE(reg) << reg.error().text();
  auto device = wait_for(allinonehandling<DecryptedGetBleDeviceApi>(
      u.getbledevice, R"({"mobileno":"5551234"})", kToken));
  ASSERT_TRUE(device) << device.error().text();
  EXPECT_EQ(device->bledeviceid, "VX-KEY");
  // Add, get and delete run in this order and share one reply record. The slot's key differs
  // between them: fingerprintSlot when adding, fingerprintSlotId when deleting.
  for (const auto& [url, req] : std::vector<std::pair<std::string, json>>{
           {u.addfingerprint,
            {{"deviceFingerprintId", "1"},
             {"deviceid", "VX-KEY"},
             {"fingerprintSlot", "S1"},
             {"mobileno", "5551234"}}},
           {u.getfingerprint, {{"deviceid", "VX-KEY"}, {"mobileno", "5551234"}}},
           {u.delfingerprint,
            {{"deviceid", "VX-KEY"}, {"fingerprintSlotId", "S1"}, {"mobileno", "5551234"}}}}) {
    auto fp = wait_for(allinonehandling<DecryptedGetFingerprintApi>(url, req.dump(), kToken));
    ASSERT_TRUE(fp) << url << ": " << fp.error().text();
  }

  // Neither the token nor the channel key reached a log record.
  for (const auto& r : logs.records()) {
    // A record may have no object, so its presence is checked before it is written out. Message
    // and object are searched together, as a secret could sit in either.
    const std::string text = r.message + (r.object ? r.object->dump() : "");
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
  }

  // Every request went out sealed: the body is only {"payload": …}.
  for (const auto& r : backend().requests()) {
    EXPECT_TRUE(r["body"].get<std::string>().starts_with(R"({"payload":")")) << r["path"];
    EXPECT_FALSE(r["opened"].is_null()) << r["path"];
  }
  // A guarded endpoint without the token is refused by the back end.
  auto refused = sealed(u.getcredentials, {{"mobileno", "5551234"}}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "performnetworkoperation error: " +
                quoted_debug("HTTP request failed with status: 401 Unauthorized"));
}

}  // namespace
}  // namespace vx
