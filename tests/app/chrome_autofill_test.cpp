// The utility list's Autofill through the dispatcher and the real extension
// link: the session's extension client receives the credential, a gone
// session is told apart, and nothing of the credential reaches a log.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "logger/log_capture.hpp"
#include "program/extension_link_sender.hpp"
#include "program/run.hpp"
#include "support/extension_link_world.hpp"

namespace vx {
namespace {

using testing::AppFixture;

// A marker that occurs nowhere else in the test, so finding it in a log can only mean that the
// credential was written there.
const std::string kSecret = "pw-SECRET-77";
// The credential is JSON kept as text, with kSecret spliced in as the password. It must stay below
// kSecret, because globals of one file are initialised in the order they are defined.
const std::string kCredData =
    R"({"servicename":"Shop","additionalFields":{"username":"buyer","password":")" + kSecret +
    R"("}})";

class ChromeAutofillTest : public AppFixture {
 protected:
  // The base set-up comes first: it makes the shell and the environment that the handlers are
  // given here.
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    open_utility_form_window();
  }

  // Calls the command from the form window. The check on answered keeps a call that timed out from
  // passing for a refusal.
  shell::memory::InvokeOutcome autofill(nlohmann::json args) {
    auto out = app_->invoke("utilitybuttonform", "trigger_chrome_autofill", std::move(args),
                            std::chrono::seconds(10));
    EXPECT_TRUE(out.answered);
    return out;
  }
  static nlohmann::json args_for(const std::string& instance_id) {
    return {{"instanceId", instance_id}, {"credData", kCredData}, {"passtype", "credentials"}};
  }
};

TEST_F(ChromeAutofillTest, TheSessionsClientGetsTheCredentialAndAGoneSessionIsSaid) {
  VX_REQUIRE_PYTHON_MODULES("websockets");
  // Both recorders are made before the link world, so records of its start and of the connections
  // are searched for the secret too.
  logger::testing::LogCapture capture;
  testing::LogRecorder records;
  testing::LinkWorld world;
  ASSERT_TRUE(world.server());
  // Replaced after the handlers were installed. They share this environment object, so the next
  // call already uses the new server.
  testing::test_env()->commands.extension_server = extension_server_of(world.link_handle());
  const std::string id = world.connect("chrome")["client_id"];
  const std::string other = world.connect("other")["client_id"];
  ASSERT_FALSE(id.empty());

  auto out = autofill(args_for(id));
  EXPECT_TRUE(out.ok) << out.value;
  EXPECT_TRUE(out.value.is_null()) << out.value;
  auto frame = world.fake().wait_event("frame", "chrome");
  ASSERT_TRUE(frame);
  // The credential is expected under info as one JSON string, exactly the text the page sent, not
  // as a parsed object.
  EXPECT_EQ(nlohmann::json::parse(frame->value("text", "")),
            (nlohmann::json{{"type", "initautofill"},
                            {"data", {{"info", kCredData}, {"passtype", "credentials"}}}}));
  // Absence can only be shown by waiting, here for 300 ms after the right client already has its
  // frame.
  EXPECT_FALSE(world.fake().wait_event("frame", "other", std::chrono::milliseconds(300)))
      << "only the session's client gets it";

  // No client has the id, the client has gone, no server at all: one answer.
  const nlohmann::json gone = "No active browser session";
  out = autofill(args_for("nobody"));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, gone);
  world.op("chrome", "close");
  // The server notices the closed connection in its own time, so the id has to be gone from its
  // clients before the next call.
  ASSERT_TRUE(testing::eventually([&] { return world.server()->clients().find(id) == nullptr; }));
  out = autofill(args_for(id));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, gone);
  // The other client is still connected, so this refusal comes from the absent server and not from
  // an unknown id.
  testing::test_env()->commands.extension_server = extension_server_of(nullptr);
  out = autofill(args_for(other));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value, gone);

  // Arguments are read as every command's are.
  out = autofill({{"instanceId", other}, {"credData", 7}, {"passtype", "credentials"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value.get<std::string>().rfind(
                "invalid args `credData` for command `trigger_chrome_autofill`: invalid type", 0),
            0u)
      << out.value;
  out = autofill({{"instanceId", other}, {"credData", kCredData}});
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.value.dump().find("missing required key passtype"), std::string::npos)
      << out.value;

  auto called = records.with_message("trigger_chrome_autofill called");
  // Six calls were made: one delivered, three without a session, and two with unreadable
  // arguments. Only the first four reach the body, which logs the call.
  ASSERT_EQ(called.size(), 4u) << "a call whose arguments do not read never reaches the body";
  EXPECT_EQ(called[0].object, (nlohmann::json{{"instanceId", id}, {"passtype", "credentials"}}));
  EXPECT_FALSE(capture.any_contains(kSecret)) << "the credential reached a log";
  for (const auto& r : records.records()) {
    EXPECT_EQ(r.message.find(kSecret), std::string::npos) << r.message;
    EXPECT_EQ((r.object ? r.object->dump() : "").find(kSecret), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace vx
