// The credential view's launch and engine call against the in-memory shell:
// the window, the waits, the hand-off, the evaluated call and what the pages
// hear; the engine world's requests (saved state, chat relay).
#include "autofill/credential_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "autofill/utility_fixture.hpp"
#include "support/script_server.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "autofill/engine_script.hpp"
#include "autofill/loading_overlay_script.hpp"

namespace vx::autofill {
namespace {

using std::chrono::milliseconds;
using testing::UtilityWorld;

// Builds the value whose text is given to the launch. The launch reads "passes" from its "data"
// member, stores that member as the detected details and sends the whole text on to the pages.
nlohmann::json passes_value(nlohmann::json passes) {
  return {{"purpose", "urldetectedpass"},
          {"model", "Pass"},
          {"result", "ok"},
          {"data",
           {{"weburl", "https://login.example/start"},
            {"passes", std::move(passes)},
            {"tabid", "9"},
            {"clientid", "Zz9Zz9"}}}};
}

// One stored pass. Its data is normally a JSON text, not an object, so a test can pass a number to
// get a malformed pass. The url is the credential's own site, which is compared with the site
// being opened.
nlohmann::json one_pass(nlohmann::json data, std::string url = "https://login.example/") {
  return nlohmann::json::array({{{"id", 1},
                                 {"url", std::move(url)},
                                 {"data", std::move(data)},
                                 {"passtype", "credentials"}}});
}

// The arguments of an evaluated entry call, read back as JSON.
nlohmann::json call_arguments(const std::string& script) {
  // The arguments lie between the fixed opening and closing of the generated script. Put in square
  // brackets they parse as one JSON array. A script without these marks gives null, and arguments
  // that are not JSON give a discarded value, so the callers check for an array before they rely
  // on its elements.
  const std::string open = "return;f(";
  auto start = script.find(open);
  // The search for the closing runs from the end, because an argument's text may itself contain
  // the same characters.
  auto end = script.rfind(");})();");
  if (start == std::string::npos || end == std::string::npos) return nullptr;
  return nlohmann::json::parse(
      "[" + script.substr(start + open.size(), end - start - open.size()) + "]", nullptr, false);
}

TEST(CredentialView, LaunchOpensThePrivateViewHandsOffAndCallsTheEngineOnce) {
  UtilityWorld world;
  // With a key set, the engine's third argument is "native"; without one it is an empty string, as
  // a later test shows. The page learns that the relay can be used, but not the key.
  world.chat_key = "sk-test-key";
  auto value = passes_value(one_pass(R"({"username":"ann","password":"pw"})"));
  auto answer =
      world.run(launch_credential_webview(world.env, value.dump(), "https://login.example/"));
  EXPECT_TRUE(answer.is_null());

  auto view = world.app->memory_window("launchwebview");
  ASSERT_TRUE(view);
  auto config = view->config();
  EXPECT_EQ(config.title, "Vormilex");
  EXPECT_EQ(config.url, shell::WindowUrl::external("https://login.example/"));
  EXPECT_EQ(config.width, 1280);
  EXPECT_EQ(config.height, 800);
  EXPECT_TRUE(config.incognito);
  EXPECT_FALSE(config.bridge) << "outside sites get no command bridge";
  EXPECT_EQ(config.user_agent, std::string(kCredentialViewUserAgent));
  // Both scripts run at page start in this order, the overlay before the engine.
  ASSERT_EQ(config.init_scripts.size(), 2u);
  EXPECT_EQ(config.init_scripts[0], loading_overlay_script());
  EXPECT_EQ(config.init_scripts[1], autofill_engine_script());
  EXPECT_EQ(config.script_world, kEngineWorld);
  EXPECT_EQ(config.world_handler_name, kEngineHandler);
  EXPECT_TRUE(config.visible);

  // No earlier view: no 300 ms wait; the 1 s of the hand-off between.
  EXPECT_EQ(world.waits(),
            (std::vector<milliseconds>{std::chrono::seconds(1), std::chrono::seconds(1),
                                       std::chrono::seconds(2)}));
  ASSERT_TRUE(world.app->memory_window("utilitybuttonform"));
  // The hand-off leaves the detected details in the utility state, where the form window opened
  // beside the view can find them.
  EXPECT_EQ(world.state->state.urldetecteddetails, value["data"]);

  auto scripts = view->evaluated_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  // The pass's data text has been parsed into an object, and the last argument is the bare host of
  // the credential's site, without scheme or path.
  EXPECT_EQ(
      call_arguments(scripts[0]),
      (nlohmann::json::array(
          {{{"password", "pw"}, {"username", "ann"}}, "credentials", "native", "login.example"})));
  EXPECT_EQ(scripts[0].find("sk-test-key"), std::string::npos) << "the key never enters the page";

  auto events = world.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "db-event");
  // The pages get the launch text exactly as it came in, not a rewritten version of it.
  EXPECT_EQ(events[0].payload, value.dump());

  // The full address stays out of the log; its origin is enough.
  for (const auto& r : world.logs()) {
    if (r.object) {
      EXPECT_EQ(r.object->dump().find("login.example/"), std::string::npos);
    }
  }
}

TEST(CredentialView, ALaunchClosesTheOpenViewWaitsAndOpensTheNewSite) {
  UtilityWorld world;
  world.run(launch_credential_webview(world.env, passes_value(one_pass("{}")).dump(),
                                      "https://login.example/"));
  auto first = world.app->memory_window("launchwebview");
  ASSERT_TRUE(first);
  // The old site holds its window up: it goes all the same.
  first->on_event([](const shell::WindowEvent& e) {
    if (e.kind == shell::WindowEvent::Kind::CloseRequested) e.prevent_close();
  });
  // The number of waits so far is the index of the first wait that the second launch will add.
  auto before = world.waits().size();
  world.run(launch_credential_webview(world.env,
                                      passes_value(one_pass("{}", "https://other.example/")).dump(),
                                      "https://other.example/"));
  EXPECT_TRUE(first->destroyed());
  auto waits = world.waits();
  ASSERT_GT(waits.size(), before);
  EXPECT_EQ(waits[before], milliseconds(300));
  auto second = world.app->memory_window("launchwebview");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->destroyed());
  EXPECT_EQ(second->config().url.value, "https://other.example/");
  // The old view's destruction told the pages.
  int closed = 0;
  // A true comparison adds one, so this counts the events. Exactly one is expected, because the
  // second view is still open.
  for (const auto& e : world.events()) closed += e.event == "launchwebview-closed";
  EXPECT_EQ(closed, 1);
}

// The four flags follow a launch through its steps: the view opens, the form window takes over,
// the engine is called, the pages are told. Each case states how far its input gets.
struct LaunchCase {
  const char* name;
  std::string passes_json;
  std::string url;
  bool view_opens;
  bool hand_off;
  bool engine_called;
  bool db_event;
  std::string error_log;  // empty: none expected
};

class CredentialViewLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(CredentialViewLaunch, FollowsTheStepsThatCanRun) {
  const auto& c = GetParam();
  UtilityWorld world;
  // The fixture world has no chat key unless a test sets one, and none of these cases needs it.
  auto answer = world.run(launch_credential_webview(world.env, c.passes_json, c.url));
  EXPECT_TRUE(answer.is_null()) << "failures never reach the page";
  auto view = world.app->memory_window("launchwebview");
  EXPECT_EQ(bool(view), c.view_opens);
  EXPECT_EQ(bool(world.app->memory_window("utilitybuttonform")), c.hand_off);
  // The check for the view comes first, because a launch that opened none leaves a null pointer.
  EXPECT_EQ(view && !view->evaluated_scripts().empty(), c.engine_called);
  bool db_event = false;
  for (const auto& e : world.events()) db_event |= e.event == "db-event";
  EXPECT_EQ(db_event, c.db_event);
  if (!c.error_log.empty()) {
    bool found = false;
    for (const auto& r : world.logs())
      found |= r.message == c.error_log && r.level == LogLevel::Error;
    EXPECT_TRUE(found) << c.error_log;
  } else {
    // A case without an expected error must log none at all, so a step that is merely left out may
    // not be reported as a failure.
    for (const auto& r : world.logs()) EXPECT_NE(r.level, LogLevel::Error) << r.message;
  }
}

// A host name without a scheme is not an address, so nothing happens. With a good address but
// unreadable JSON the view opens and the launch ends there. With no pass to fill, the hand-off and
// the event still take place and only the engine call is left out. A pass whose data is not text
// still counts as a pass, so the engine is called.
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialViewLaunch,
    ::testing::Values(LaunchCase{"bare_host_name", passes_value(one_pass("{}")).dump(),
                                 "login.example", false, false, false, false,
                                 "fire_and_open_webview url parse error"},
                      LaunchCase{"passes_json_not_json", "{not json", "https://login.example/",
                                 true, false, false, false,
                                 "fire_and_open_webview passes_json parse error"},
                      LaunchCase{"empty_passes", passes_value(nlohmann::json::array()).dump(),
                                 "https://login.example/", true, true, false, true, ""},
                      LaunchCase{"passes_missing", R"({"data":{}})", "https://login.example/", true,
                                 true, false, true, ""},
                      LaunchCase{"first_pass_data_not_text", passes_value(one_pass(5)).dump(),
                                 "https://login.example/", true, true, true, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialView, AFirstPassWhoseDataIsNotATextGivesTheEngineAnEmptyObject) {
  UtilityWorld world;
  world.run(launch_credential_webview(world.env, passes_value(one_pass(5)).dump(),
                                      "https://login.example/"));
  auto scripts = world.app->memory_window("launchwebview")->evaluated_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  // The third argument is empty because no chat key is set in this world.
  EXPECT_EQ(
      call_arguments(scripts[0]),
      (nlohmann::json::array({nlohmann::json::object(), "credentials", "", "login.example"})));
}

TEST(CredentialView, ACredentialOfAnotherSiteIsNotFilledIntoThisOne) {
  UtilityWorld world;
  // The view opens a site that is not the credential's own.
  world.run(launch_credential_webview(
      world.env, passes_value(one_pass(R"({"password":"pw"})", "https://bank.example/")).dump(),
      "https://evil.example/"));
  auto view = world.app->memory_window("launchwebview");
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->evaluated_scripts().empty());
  bool warned = false;
  for (const auto& r : world.logs()) {
    warned |= r.message == "trigger_autofill_script host mismatch" && r.level == LogLevel::Warning;
  }
  EXPECT_TRUE(warned);
}

// The data is a JSON text, while passtype is plain text that the script builder has to quote
// itself.
struct LiteralCase {
  const char* name;
  std::string data;
  std::string passtype;
};

class EntryCallLiterals : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(EntryCallLiterals, ValuesArriveAsValuesNeverAsScript) {
  const auto& c = GetParam();
  std::string script = autofill_call_script(c.data, c.passtype, false, "site.example");
  auto args = call_arguments(script);
  ASSERT_TRUE(args.is_array()) << script;
  ASSERT_EQ(args.size(), 4u) << script;
  // Parsing gives back the same values only if each one was written as a proper literal. A quote
  // that ended its string early would make the arguments unreadable or change their number.
  EXPECT_EQ(args[0], nlohmann::json::parse(c.data));
  EXPECT_EQ(args[1], c.passtype);
  // A raw line break inside a JavaScript string literal is a syntax error. The two byte sequences
  // below are the UTF-8 forms of U+2028 and U+2029, which older JavaScript engines also treat as
  // line ends, so all three must be escaped.
  EXPECT_EQ(script.find('\n'), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
  // Nothing but the one call: the script ends where the call ends.
  EXPECT_EQ(script.rfind(");})();"), script.size() - 7);
}

// The first row tries to close the string and the call from within both the data and the passtype.
// The line separator row uses ordinary literals because a raw literal would keep the \x escapes as
// text. A \x escape also takes in each hex digit that follows, so the letters after them are y, z
// and i.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCallLiterals,
    ::testing::Values(LiteralCase{"quotes_and_parenthesis", R"({"password":"a\");alert(1);//"})",
                                  "credentials\");alert(2);//"},
                      LiteralCase{"line_breaks", R"({"username":"a\nb\r\nc"})", "address\n"},
                      LiteralCase{"line_separators", "{\"name\":\"x\xE2\x80\xA8y\xE2\x80\xA9z\"}",
                                  "personal\xE2\x80\xA8information"},
                      LiteralCase{"script_end_tag",
                                  R"({"note":"</script><script>alert(3)</script>"})",
                                  "credit_cards"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialView, ACredentialTextThatIsNotAnObjectBecomesEmpty) {
  // An array, a bare string, unreadable text and no text at all: the engine expects an object, so
  // each of them becomes {}.
  for (const std::string text : {"[1,2]", "\"text\"", "not json", ""}) {
    auto args = call_arguments(autofill_call_script(text, "credentials", false, ""));
    ASSERT_TRUE(args.is_array()) << text;
    EXPECT_EQ(args[0], nlohmann::json::object()) << text;
  }
}

TEST(CredentialView, TriggerWithoutAViewDoesNothingAndSaysNothingWrong) {
  UtilityWorld world;
  auto answer = world.run(trigger_autofill_on_webview(world.env, R"({"a":"b"})", "address"));
  EXPECT_TRUE(answer.is_null());
  EXPECT_EQ(world.log_messages(), (std::vector<std::string>{"trigger_autofill_on_webview called",
                                                            "trigger_autofill_on_webview called"}));
  // The first of the two lines carries the passtype and nothing else, so the credential's text
  // stays out of the log.
  EXPECT_EQ(world.logs()[0].object, (nlohmann::json{{"passtype", "address"}}));
}

TEST(CredentialView, TriggerCallsTheEngineAgainInTheOpenView) {
  UtilityWorld world;
  world.run(launch_credential_webview(world.env, passes_value(one_pass("{}")).dump(),
                                      "https://login.example/"));
  world.run(trigger_autofill_on_webview(world.env, R"({"line1":"Main St 1"})", "address"));
  auto scripts = world.app->memory_window("launchwebview")->evaluated_scripts();
  // The launch made the first call and the trigger the second. The page is not loaded again in
  // between, so both are found on the same view.
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(call_arguments(scripts[1])[1], "address");
}

TEST(CredentialView, ItsDestructionTellsThePagesAndForgetsTheSite) {
  UtilityWorld world;
  world.run(launch_credential_webview(world.env, passes_value(one_pass("{}")).dump(),
                                      "https://login.example/"));
  // The launch remembers the address it opened. It must be gone once the view is destroyed, or a
  // later request would be judged by a site that is no longer open.
  ASSERT_TRUE(credential_view_expected_url());
  ASSERT_TRUE(world.app->memory_window("launchwebview")->destroy().ok());
  auto events = world.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "launchwebview-closed");
  EXPECT_EQ(events.back().payload, "");
  EXPECT_FALSE(credential_view_expected_url());
}

// The engine world's requests, answered as the handler would answer them.
std::string ask(UtilityWorld& world, const nlohmann::json& request) {
  // Goes through the handler in the view's own configuration, so a launch must have opened the
  // view first. The answer arrives through a callback, and a missing one becomes the text "no
  // answer" after 20 seconds, which fails the caller's comparison instead of hanging the run.
  auto view = world.app->memory_window("launchwebview");
  std::promise<std::string> answered;
  auto future = answered.get_future();
  view->config().world_handler(request.dump(),
                               [&answered](std::string text) { answered.set_value(text); });
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return "no answer";
  return future.get();
}

// A complete request as the engine would make it, plus a "stream" member that the relay is
// expected to drop.
nlohmann::json chat_request() {
  return {{"kind", "chat"},
          {"request",
           {{"model", "gpt-4o-mini"},
            {"messages",
             {{{"role", "system"}, {"content", "You classify fields."}},
              {{"role", "user"}, {"content", "Fields: [] Keys: [\"username\"]"}}}},
            {"temperature", 0},
            {"max_tokens", 1000},
            {"stream", true}}}};
}

TEST(EngineWorld, SavedStateIsKeptForTheSiteAndExpires) {
  UtilityWorld world;
  world.run(launch_credential_webview(world.env, passes_value(one_pass("{}")).dump(),
                                      "https://login.example/"));
  // The state's "ts" is compared with the system clock in milliseconds since 1970, so the test has
  // to use the same clock and unit.
  auto now_ms =
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  nlohmann::json state = {
      {"data", {{"password", "pw"}}}, {"unfilled", {"password"}}, {"ts", now_ms}};
  EXPECT_EQ(ask(world, {{"kind", "state_load"}}), R"({"state":null})");
  EXPECT_EQ(ask(world, {{"kind", "state_save"}, {"state", state}}), R"({"ok":true})");
  EXPECT_EQ(nlohmann::json::parse(ask(world, {{"kind", "state_load"}}))["state"], state);

  // A state lives for 5 * 60 * 1000 = 300000 ms; this one is 301000 ms old. Saving it raises no
  // complaint here, and the load then answers null.
  state["ts"] = now_ms - 5 * 60 * 1000 - 1000;  // older than its life
  ask(world, {{"kind", "state_save"}, {"state", state}});
  EXPECT_EQ(ask(world, {{"kind", "state_load"}}), R"({"state":null})");

  // A fresh time stamp is needed again, or the null after the clear would only show that the state
  // had expired.
  state["ts"] = now_ms;
  ask(world, {{"kind", "state_save"}, {"state", state}});
  EXPECT_EQ(ask(world, {{"kind", "state_clear"}}), R"({"ok":true})");
  EXPECT_EQ(ask(world, {{"kind", "state_load"}}), R"({"state":null})");

  ask(world, {{"kind", "state_save"}, {"state", state}});
  wipe_credential_view_state();  // logout
  EXPECT_EQ(ask(world, {{"kind", "state_load"}}), R"({"state":null})");
  EXPECT_EQ(ask(world, {{"kind", "nonsense"}}), R"({"error":"unknown request"})");
  // The wipe removes what was saved but does not shut the open view out: a new state can be saved
  // afterwards.
  EXPECT_EQ(nlohmann::json::parse(ask(world, {{"kind", "state_save"}, {"state", state}}))["ok"],
            true);
}

TEST(EngineWorld, ASiteThatIsNotTheCredentialsGetsNoStateAndNoRelay) {
  UtilityWorld world;
  // The key is set so that the refusal below can only come from the site, not from a missing key.
  world.chat_key = "sk-x";
  world.run(launch_credential_webview(world.env,
                                      passes_value(one_pass("{}", "https://bank.example/")).dump(),
                                      "https://evil.example/"));
  // The reply to the save is not looked at; that nothing was kept shows in the load that follows.
  ask(world, {{"kind", "state_save"}, {"state", {{"ts", 1}}}});
  EXPECT_EQ(ask(world, {{"kind", "state_load"}}), R"({"state":null})");
  EXPECT_EQ(ask(world, chat_request()), R"({"error":"not the credential's site"})");
}

// Runs the relay against a local chat endpoint. The request needs a runtime to run on and a CA
// bundle that contains the endpoint's certificate; both are settings of the whole process and are
// taken back after each test.
class ChatRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<vx::testing::ScriptServer>("chat_service/chat_service.py");
    if (!server_->started()) {
      // A CI run must have the endpoint, so its absence is a failure there and only a skip
      // elsewhere.
      if (std::getenv("CI") != nullptr) FAIL() << "the stand-in chat endpoint did not start";
      GTEST_SKIP() << "the stand-in chat endpoint did not start (python3 with cryptography)";
    }
    runtime_ = std::make_shared<Runtime>(2, 2);
    set_runtime_handle(runtime_);
    setenv("VORMILEX_CA_BUNDLE", server_->ca_file().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORMILEX_CA_BUNDLE");
    unsetenv("VORMILEX_CHAT_TIMEOUT_S");
    // The handle is withdrawn before the runtime shuts down, so that nothing can pick up a runtime
    // that is ending. gtest calls TearDown after a skipped SetUp too, when no runtime was made,
    // hence the null check.
    reset_runtime_handle_for_tests();
    if (runtime_) runtime_->shutdown();
  }
  std::unique_ptr<vx::testing::ScriptServer> server_;
  std::shared_ptr<Runtime> runtime_;
};

TEST_F(ChatRelay, PostsTheEnginesBodyWithTheBearerKeyAndAnswersTheReply) {
  UtilityWorld world;
  world.chat_key = "sk-relay-key";
  world.chat_url = server_->base_url();
  world.run(launch_credential_webview(world.env, passes_value(one_pass("{}")).dump(),
                                      "https://login.example/"));
  // Parsing without exceptions turns a reply that is not JSON, such as "no answer", into a
  // discarded value, and the next line reports it as a failed check.
  auto reply = nlohmann::json::parse(ask(world, chat_request()), nullptr, false);
  ASSERT_TRUE(reply.is_object()) << reply.dump();
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["statusText"], "OK");
  // The endpoint answers with what it received. The relay passes that body on as text inside its
  // own JSON reply, so it has to be parsed a second time.
  auto echoed = nlohmann::json::parse(reply["body"].get<std::string>());
  EXPECT_EQ(echoed["authorization"], "Bearer sk-relay-key");
  EXPECT_EQ(echoed["content_type"], "application/json");
  auto sent = chat_request()["request"];
  sent.erase("stream");  // only the engine's members are passed on
  EXPECT_EQ(echoed["body"], sent);
}

TEST_F(ChatRelay, RefusesWhatItMustNotSendAndEndsAHungService) {
  UtilityWorld world;
  world.chat_url = server_->base_url() + "/hang";
  world.run(launch_credential_webview(world.env, passes_value(one_pass("{}")).dump(),
                                      "https://login.example/"));
  EXPECT_EQ(ask(world, chat_request()), R"({"error":"no chat key configured"})");
  // The key is set after the launch and counts at once, since the next refusal is about the
  // request: it is read for each request, not when the view opens.
  world.chat_key = "sk-x";
  auto bad = chat_request();
  // "messages" must be a list; the request is turned down before it is sent, so the endpoint that
  // never answers does not hold this up.
  bad["request"]["messages"] = "not a list";
  EXPECT_EQ(ask(world, bad), R"({"error":"invalid chat request"})");
  // 300 * 1024 = 307200 characters exceed the size limit, and the size is refused before the form
  // is judged: a plain string would be an invalid chat request as well.
  EXPECT_EQ(ask(world, {{"kind", "chat"}, {"request", std::string(300 * 1024, 'x')}}),
            R"({"error":"request too large"})");

  // Shortens the relay's time-out to one second. The bound of 8 seconds leaves room for a slow
  // machine and still shows that the hanging endpoint was given up.
  setenv("VORMILEX_CHAT_TIMEOUT_S", "1", 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(world, chat_request()), R"({"error":"request failed"})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  // The slot is free again after the time-out.
  world.chat_url = server_->base_url();
  EXPECT_EQ(nlohmann::json::parse(ask(world, chat_request()))["status"], 200);
}

}  // namespace
}  // namespace vx::autofill

namespace vx::autofill {
namespace {

TEST(CredentialView, AHostlessDocumentIsNobodysSite) {
  testing::UtilityWorld world;
  // Built by hand with only the members the launch reads, and the same address for the pass and
  // the view.
  nlohmann::json value = {{"data",
                           {{"passes",
                             {{{"url", "about:blank"},
                               {"data", R"({"password":"pw"})"},
                               {"passtype", "credentials"}}}}}}};
  world.run(launch_credential_webview(world.env, value.dump(), "about:blank"));
  auto view = world.app->memory_window("launchwebview");
  ASSERT_TRUE(view);
  // "about:blank" has no host on either side. Two empty hosts are equal as text, but they must not
  // count as the same site, so the password is not handed to the page.
  EXPECT_TRUE(view->evaluated_scripts().empty());
}

}  // namespace
}  // namespace vx::autofill
