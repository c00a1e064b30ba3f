/*
 * Spawns logouts and page log writes on the program's runtime without giving the caller a result.
 * A logout first needs the app handle; when there is none, the reason goes to the console log and
 * no task starts.
 */
#include "commands/logout_start.hpp"

#include "base/runtime/runtime_handle.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"

namespace vx::commands {
namespace {

// The calls are parameters, so they live in these frames until the tasks end.
Task<void> run_logout(LogoutCall logout, AppHandle app, bool notify_pages) {
  // An empty function ends the task with nothing done, since calling it would throw.
  if (logout) co_await logout(std::move(app), notify_pages);
}

Task<void> run_front_log(std::function<Task<void>(LogMessage)> log_write, LogMessage message) {
  if (log_write) co_await log_write(std::move(message));
}

}  // namespace

void start_logout(LogoutCall logout, LogoutOrigin origin) {
  log_record("lib logout called ", LogLevel::Info, kSrcLib);
  auto app = get_app_handle();
  if (!app) {
    console_log(LogLevel::Error, "logout get_app_handle Error." + app.error().debug_pretty() + " ");
    return;
  }
  // The lookup can succeed and still hold no handle, so this test has to come before the double
  // dereference below.
  if (!*app) {
    console_log(LogLevel::Error, "logout get_app_handle not initilised Error ");
    return;
  }
  get_runtime_handle()->spawn(run_logout(std::move(logout), **app, origin == LogoutOrigin::NoToken),
                              "logout");
}

void spawn_front_log(std::function<Task<void>(LogMessage)> log_write, LogMessage message) {
  get_runtime_handle()->spawn(run_front_log(std::move(log_write), std::move(message)),
                              "loggerfront");
}

}  // namespace vx::commands
