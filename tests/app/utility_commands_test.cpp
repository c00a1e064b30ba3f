// The utility commands through the dispatcher: each reaches its body with its
// arguments read once, and answers as the pages expect.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "support/utility_state_order.hpp"
#include "program/run.hpp"

namespace vx {
namespace {

using testing::AppFixture;

// The calls come from the "utilitybutton" window, so that is the one window made here. The form
// window is left out, which lets a test see it being opened.
class UtilityCommandsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    shell::WindowConfig c;
    c.label = "utilitybutton";
    c.url = shell::WindowUrl::app("utilityButton.html");
    ASSERT_TRUE(app_->create_window(c));
  }

  shell::memory::InvokeOutcome call(const std::string& command, nlohmann::json args = {}) {
    // A json value made from {} is null, not an empty object. Commands take their arguments as an
    // object, so a case without arguments is turned into one here.
    if (args.is_null()) args = nlohmann::json::object();
    auto out = app_->invoke("utilitybutton", command, std::move(args), std::chrono::seconds(10));
    EXPECT_TRUE(out.answered) << command;
    return out;
  }
};

TEST_F(UtilityCommandsTest, FixedAnswersAndTheRequestsWithoutAnExtensionServer) {
  struct Case {
    const char* command;
    nlohmann::json args;
    bool ok;
    nlohmann::json value;
  };
  // The rows run in order against one app. A string value with ok set to false is the beginning of
  // the rejection; other values are compared whole.
  const std::vector<Case> cases = {
      {"get_utility_connected", {}, true, {{"connected", false}, {"version", nullptr}}},
      {"launch_utility_assist", {}, true, nullptr},
      {"check_utility_installed", {}, true, false},
      {"getutilitybuttonwindowtoopen", {}, true, nullptr},
      {"request_url_fetch_manual", {}, true, {{"result", "ok"}}},
      {"requestcurrenttaburl", {}, false, "websocket server not initialized"},
      {"initiateautofill", {{"datfromfront", "{}"}, {"clientid", "Ab3xY9"}}, true, nullptr},
      {"trigger_autofill_on_webview",
       {{"credentialData", "{}"}, {"passtype", "address"}},
       true,
       nullptr},
      {"openutilitybuttonformwindow",
       {{"windowtoopen", "Settings"}},
       false,
       "invalid args `windowtoopen` for command `openutilitybuttonformwindow`: unknown variant "
       "`Settings`"},
      {"initiateautofill",
       {{"datfromfront", 1}, {"clientid", "x"}},
       false,
       "invalid args `datfromfront` for command `initiateautofill`: invalid type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto out = call(c.command, c.args);
    EXPECT_EQ(out.ok, c.ok) << out.value;
    // rfind with position 0 can only match at the very start, so this is a prefix test. What
    // follows the expected words, such as the detail after "invalid type", is left open.
    if (c.value.is_string() && !c.ok) {
      // Rejections: the text begins with the expected words.
      ASSERT_TRUE(out.value.is_string()) << out.value;
      EXPECT_EQ(out.value.get<std::string>().rfind(c.value.get<std::string>(), 0), 0u) << out.value;
    } else {
      EXPECT_EQ(out.value, c.value);
    }
  }
}

TEST_F(UtilityCommandsTest, FormWindowOpensOnTheAskedScreenAndClosesTellingThePages) {
  // The screen is sent as an object with the variant's name as its only key, {"UserDetails":
  // null}, and is read back below as the plain text "UserDetails".
  auto opened = call("openutilitybuttonformwindow", {{"windowtoopen", {{"UserDetails", nullptr}}}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_TRUE(opened.value.is_null());
  EXPECT_TRUE(app_->memory_window("utilitybuttonform"));
  EXPECT_EQ(call("getutilitybuttonwindowtoopen").value, "UserDetails");

  // Events sent while the window opened are dropped, so the count of one below concerns the
  // closing alone.
  app_->clear_emitted();
  EXPECT_TRUE(call("closeutilitybuttonwindow").value.is_null());
  auto sent = app_->emitted("utilitybuttonevent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, R"({"data":{"closed":true},"type":"utilityformwindowclosed"})");
  // Closing also forgets the screen that was asked for; otherwise the next reader would still get
  // "UserDetails".
  EXPECT_TRUE(call("getutilitybuttonwindowtoopen").value.is_null());
}

TEST_F(UtilityCommandsTest, PersonalInfoReachesEveryPageAsText) {
  app_->clear_emitted();
  // The JSON text is passed on as text: in the payload, "data" is a string with escaped quotes,
  // not a nested object, and a page has to parse it a second time.
  EXPECT_TRUE(call("sendpersonalinfotoutility", {{"personalinfojson", R"({"fields":"x"})"}}).ok);
  auto sent = app_->emitted("db-event");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      sent[0].payload,
      R"({"data":"{\"fields\":\"x\"}","model":"PersonalInfo","purpose":"personalinfoupdate","result":"ok"})");
}

using vx::testing::keys_in_text_order;

TEST_F(UtilityCommandsTest, UtilityStateIsAnsweredInItsFieldOrderAsItIsBroadcast) {
  const auto& field_order = vx::testing::kUtilityStateFieldOrder;
  auto first = call("get_utility_state");
  ASSERT_TRUE(first.ok) << first.value;
  // The order is checked on the raw text because a parsed nlohmann::json object sorts its keys and
  // would lose the order in which they were written.
  EXPECT_EQ(keys_in_text_order(first.text), field_order) << first.text;

  // Starting from the state just read means that only the phone number differs, and that
  // first.value can be put back at the end.
  auto next = first.value;
  next["phone"] = "+4915100000";
  app_->clear_emitted();
  ASSERT_TRUE(call("set_utility_state", {{"newState", next}}).ok);
  auto sent = app_->emitted("utility_state_updated");
  ASSERT_EQ(sent.size(), 1u);
  auto now = call("get_utility_state");
  ASSERT_TRUE(now.ok) << now.value;
  // The same record, written the same way, on both paths.
  EXPECT_EQ(now.text, sent[0].payload);
  ASSERT_TRUE(call("set_utility_state", {{"newState", first.value}}).ok);  // leave it as found
}

}  // namespace
}  // namespace vx
