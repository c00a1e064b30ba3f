// Nothing of a credential, the chat key or a full page address reaches a log
// record or the console, on the success paths and on the failure paths.
#include <gtest/gtest.h>

#include <future>

#include "autofill/utility_fixture.hpp"
#include "logger/log_capture.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "autofill/credential_view.hpp"
#include "autofill/extension_requests.hpp"
#include "autofill/url_detect.hpp"

namespace vx::autofill {
namespace {

using testing::UtilityWorld;

const std::vector<std::string> kSecrets = {"pw-SECRET-1", "sk-SECRET-2", "path-SECRET-3",
                                           "query-SECRET-4", "sealed-SECRET-5"};

TEST(NoSecretInLogs, LaunchHandOffAndRequestsLogNoneOfIt) {
  logger::testing::LogCapture capture;
  auto runtime = std::make_shared<Runtime>(1, 2);  // the HTTP client's
  set_runtime_handle(runtime);
  UtilityWorld world;
  world.chat_key = "sk-SECRET-2";
  world.chat_url = "https://127.0.0.1:9/";  // nothing listens: the relay's failure path
  world.sender = std::make_shared<testing::RecordingSender>(std::vector<std::string>{"abcdef"});
  world.rows = std::vector<Pass>{
      Pass{1, "u1", "Bank", "https://bank.example/", false, "sealed-SECRET-5", "credentials", ""}};

  const std::string page = "https://bank.example/path-SECRET-3?q=query-SECRET-4";
  world.run(handle_url_detect(world.env, page, "1", "abcdef"));
  nlohmann::json passes = {
      {"data",
       {{"weburl", page},
        {"passes",
         {{{"url", page}, {"data", R"({"password":"pw-SECRET-1"})"}, {"passtype", "credentials"}}}},
        {"tabid", "1"},
        {"clientid", "abcdef"}}}};
  world.run(launch_credential_webview(world.env, passes.dump(), page));
  // A broken passes text whose fragment holds the password.
  world.run(launch_credential_webview(world.env, R"({"password":"pw-SECRET-1" oops)", page));
  world.run(launch_credential_webview(world.env, passes.dump(), "not a url path-SECRET-3"));
  world.run(launch_credential_webview(world.env, passes.dump(), page));
  world.run(trigger_autofill_on_webview(world.env, R"({"password":"pw-SECRET-1"})", "credentials"));
  world.run(initiateautofill(world.env, R"({"password":"pw-SECRET-1"})", "abcdef"));

  // The relay: its request fails, and the failure is logged.
  auto view = world.app->memory_window("launchwebview");
  ASSERT_TRUE(view);
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  view->config().world_handler(
      nlohmann::json{
          {"kind", "chat"},
          {"request",
           {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", "pw-SECRET-1"}}}}}}}
          .dump(),
      [&answered](std::string text) { answered.set_value(text); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get(), R"({"error":"request failed"})");

  ASSERT_FALSE(world.logs().empty());
  for (const auto& r : world.logs()) {
    std::string text = r.message + (r.object ? r.object->dump() : "");
    for (const auto& secret : kSecrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
  for (const auto& secret : kSecrets) EXPECT_FALSE(capture.any_contains(secret)) << secret;
  reset_runtime_handle_for_tests();
  runtime->shutdown();
}

}  // namespace
}  // namespace vx::autofill
