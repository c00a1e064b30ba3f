/*
 * Starts logout and page-log work as named tasks on the shared runtime, so callers go on at once
 * and get no result back.
 */
#include "app_services/service_calls.hpp"

#include "app_services/neighbour_services.hpp"
#include "session/app_handle.hpp"
#include "session/app_log.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

// Parameters are taken by value because the task can outlive the caller's frame.
Task<void> run_logout(AppHandle app, bool notify_pages) {
  co_await neighbours().logout(std::move(app), notify_pages);
}

Task<void> run_front_log(LogMessage message) {
  co_await neighbours().log_write(std::move(message));
}

}  // namespace

void lib_logout(LogoutOrigin origin) {
  log_record("lib logout called ", LogLevel::Info, kSrcLib);
  auto app = get_app_handle();
  if (!app) {
    console_log(LogLevel::Error, "logout get_app_handle Error." + app.error().debug_pretty() + " ");
    return;
  }
  // The Result can succeed and still hold no handle; either way the logout is dropped with a
  // console line.
  if (!*app) {
    console_log(LogLevel::Error, "logout get_app_handle not initilised Error ");
    return;
  }
  get_runtime_handle()->spawn(run_logout(**app, origin == LogoutOrigin::NoToken), "logout");
}

void spawn_front_log(LogMessage message) {
  get_runtime_handle()->spawn(run_front_log(std::move(message)), "loggerfront");
}

}  // namespace vx
