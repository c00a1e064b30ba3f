// simulatetyping through the dispatcher arms the program's typing, and
// logout disarms it.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "commands/page_requests/logout.hpp"
#include "program/run.hpp"
#include "typing/process_typing.hpp"

namespace vx {
namespace {

// The fixture opens the form window because the calls below are made in the name of
// "utilitybuttonform". The handlers are installed with the test environment, so the logout entry
// called later belongs to the same program as the commands.
class TypingCommandTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    open_utility_form_window();
  }
  void TearDown() override {
    // process_typing() is one object for the whole process: text left armed here would still be
    // armed when the next test starts.
    typing::process_typing().disarm();
    AppFixture::TearDown();
  }
};

TEST_F(TypingCommandTest, ArmsAndLogoutDisarms) {
  auto out = app_->invoke("utilitybuttonform", "simulatetyping", {{"texttowrite", "armed-secret"}});
  ASSERT_TRUE(out.answered);
  EXPECT_TRUE(out.ok) << out.value;
  EXPECT_EQ(out.value, nlohmann::json(nullptr));
  EXPECT_TRUE(typing::process_typing().armed());
  runtime_->block_on(testing::test_env()->commands.logout(app_, false));
  EXPECT_FALSE(typing::process_typing().armed());
  // The armed text must not appear in a log record, neither in its message nor in its attached
  // object.
  for (const auto& r : logs_.records()) {
    EXPECT_EQ(r.message.find("armed-secret"), std::string::npos);
    if (r.object) {
      EXPECT_EQ(r.object->dump().find("armed-secret"), std::string::npos);
    }
  }
}

// The text goes as the login ends, not once the logout has settled: a
// Ctrl+click meanwhile types nothing of the user's.
TEST_F(TypingCommandTest, LogoutDisarmsAsTheLoginEndsBeforeThePagesHear) {
  auto out = app_->invoke("utilitybuttonform", "simulatetyping", {{"texttowrite", "armed-secret"}});
  ASSERT_TRUE(out.ok) << out.value;
  ASSERT_TRUE(typing::process_typing().armed());
  // Three states are needed: an empty optional means the pages were never told, which fails the
  // last comparison just as "told while still armed" does.
  std::optional<bool> armed_when_told;
  // The program's logout environment, with the pages replaced by a recorder.
  LogoutContext context = logout_context(testing::test_env()->commands.login);
  context.send_to_frontend = [&](const std::string& event, const std::string&) {
    // Only the first event is recorded. A later one could find the text already gone and so hide a
    // disarm that came too late.
    if (event == "utility_state_updated" && !armed_when_told)
      armed_when_told = typing::process_typing().armed();
  };
  context.reset_utility_state = []() -> Result<std::string, std::string> {
    return std::string("{}");
  };
  runtime_->block_on(logout(std::move(context), false));
  EXPECT_EQ(armed_when_told, std::optional<bool>(false));
}

TEST_F(TypingCommandTest, ArgumentErrorsComeFromTheBridge) {
  auto missing = app_->invoke("utilitybuttonform", "simulatetyping", nlohmann::json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.dump().find("command simulatetyping missing required key texttowrite"),
            std::string::npos);
  auto not_text = app_->invoke("utilitybuttonform", "simulatetyping", {{"texttowrite", 5}});
  EXPECT_FALSE(not_text.ok);
  // Neither rejected call, with the key missing or with a number for the text, got as far as
  // arming.
  EXPECT_FALSE(typing::process_typing().armed());
}

}  // namespace
}  // namespace vx
