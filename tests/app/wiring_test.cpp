// The composition root: every environment entry is bound, each program has
// environments of its own, and the entries that start a logout reach the
// logout entry of the same environment.
#include "program/wiring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app_fixture.hpp"
#include "program/run.hpp"

namespace vx {
namespace {

using testing::AppFixture;

class WiringTest : public AppFixture {};

// An entry left unbound would otherwise show only when some command first calls it. The names are
// listed by hand, so an entry added to an environment has to be added here too.
TEST_F(WiringTest, EveryEnvironmentEntryIsBound) {
  auto env = wire_program();
  const StartupEnv& s = env->startup;
  const std::vector<std::pair<const char*, bool>> startup = {
      {"init_logger", bool(s.init_logger)},
      {"logger_initialized", bool(s.logger_initialized)},
      {"start_log_flush_task", bool(s.start_log_flush_task)},
      {"set_version_name", bool(s.set_version_name)},
      {"take_database_and_create_tables", bool(s.take_database_and_create_tables)},
      {"prepare_installation_key", bool(s.prepare_installation_key)},
      {"clear_all_passes", bool(s.clear_all_passes)},
      {"read_platform_id", bool(s.read_platform_id)},
      {"create_platform_id", bool(s.create_platform_id)},
      {"clear_all_encryption_keys", bool(s.clear_all_encryption_keys)},
      {"create_encryption_key", bool(s.create_encryption_key)},
      {"set_platform_id", bool(s.set_platform_id)},
      {"set_network_key", bool(s.set_network_key)},
      {"get_network_key", bool(s.get_network_key)},
      {"perform_key_exchange", bool(s.perform_key_exchange)},
      {"ble_init", bool(s.ble_init)},
      {"setup_mouse_listener", bool(s.setup_mouse_listener)},
      {"websocket_server_run", bool(s.websocket_server_run)},
  };
  const commands::CommandServices& c = env->commands;
  // The logout's own entries are not stored in the environment: logout_context builds them from
  // the login entries, so the context is made here to look into it.
  const LogoutContext logout = logout_context(c.login);
  const std::vector<std::pair<const char*, bool>> rest = {
      {"logout", bool(c.logout)},
      {"log_write", bool(c.log_write)},
      {"read_app_settings", bool(c.read_app_settings)},
      {"create_app_settings", bool(c.create_app_settings)},
      {"login.send_to_frontend", bool(c.login.send_to_frontend)},
      {"login.set_report_tag_mobileno", bool(c.login.set_report_tag_mobileno)},
      {"login.run_browser_extension_detection", bool(c.login.run_browser_extension_detection)},
      {"login.reset_command_purpose", bool(c.login.reset_command_purpose)},
      {"registration.send_to_frontend", bool(c.registration.send_to_frontend)},
      {"registration.logout_no_token", bool(c.registration.logout_no_token)},
      {"logout.send_to_frontend", bool(logout.send_to_frontend)},
      {"logout.reset_utility_state", bool(logout.reset_utility_state)},
      {"logout.reset_auth_done", bool(logout.reset_auth_done)},
      {"logout.disarm_typing_text", bool(logout.disarm_typing_text)},
      {"logout.forget_fingerprint_key", bool(logout.forget_fingerprint_key)},
  };
  for (const auto& [name, bound] : startup) EXPECT_TRUE(bound) << name;
  for (const auto& [name, bound] : rest) EXPECT_TRUE(bound) << name;
}

// Two programs in one process: the commands of one call only its own
// environment, so a test's recorder never sees another program's calls.
TEST_F(WiringTest, EachProgramCallsOnlyItsOwnEnvironment) {
  auto other = wire_program();
  // The log write is a task that may run on another thread, so the counter is atomic and the
  // message below comes back through a promise.
  std::atomic<int> other_writes{0};
  other->commands.log_write = [&other_writes](LogMessage) -> Task<void> {
    ++other_writes;
    co_return;
  };
  // A static needs no capture and outlives the test body, so a write that comes late does not
  // touch a dead local variable. A promise can be fulfilled only once, hence the fresh one
  // assigned on each run.
  static std::promise<std::string> written;
  written = {};
  testing::test_env()->commands.log_write = [](LogMessage m) -> Task<void> {
    written.set_value(m.message);
    co_return;
  };
  install_app_handlers(app_, build_application_context(), testing::test_env());
  shell::WindowConfig main;
  main.label = "main";
  main.url = shell::WindowUrl::app("index.html");
  ASSERT_TRUE(app_->create_window(main));

  auto out =
      app_->invoke("main", "loggerfront",
                   {{"options", nlohmann::json::array({"one program", "Info", nullptr, nullptr,
                                                       "page.tsx", 1, true, false})}});
  ASSERT_TRUE(out.ok) << out.value;
  auto f = written.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), "one program");
  // This is read only after the message has arrived at the test's own recorder, so a call to the
  // other environment had its chance to happen.
  EXPECT_EQ(other_writes.load(), 0);
}

// A device check without a login starts the logout that tells the pages,
// through the logout entry the environment holds at that moment.
TEST_F(WiringTest, LogoutWithoutATokenGoesThroughTheEnvironmentsLogout) {
  auto env = testing::test_env();
  static std::promise<bool> told;
  told = {};
  // The entry is replaced after the environment was wired. The recorder is reached only if
  // logout_no_token looks the entry up when it is called; a copy taken during wiring would run the
  // real logout.
  env->commands.logout = [](AppHandle, bool notify_pages) -> Task<void> {
    told.set_value(notify_pages);
    co_return;
  };
  // The call does not hand back a task to wait for, so the test waits on the promise, for at most
  // five seconds.
  env->commands.registration.logout_no_token();
  auto f = told.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // True is the notify_pages argument: a logout begun this way has to tell the pages.
  EXPECT_TRUE(f.get());
  EXPECT_EQ(logs_.count("lib logout called "), 1u);
}

}  // namespace
}  // namespace vx
