#include "flows/login/login_hooks.hpp"

#include <mutex>

#include "flows/login/auth_done_state.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx::login {
namespace {

std::mutex g_mutex;
LoginHooks& hooks_cell() {
  static LoginHooks hooks;
  return hooks;
}

// The hook is a parameter, so it lives in this frame until its task ends.
Task<void> run_hook(std::function<Task<void>()> hook) { co_await hook(); }

}  // namespace

void set_login_hooks(LoginHooks hooks) {
  {
    std::lock_guard lock(g_mutex);
    hooks_cell() = std::move(hooks);
  }
  // Whoever connects the login to the pages also has logout end it.
  install_auth_done_logout_hook();
}

LoginHooks login_hooks() {
  std::lock_guard lock(g_mutex);
  return hooks_cell();
}

void send_event(const std::string& name, const std::string& payload) {
  EventSink sink;
  {
    std::lock_guard lock(g_mutex);
    sink = hooks_cell().send_to_frontend;
  }
  if (sink) sink(name, payload);
}

void spawn_hook(std::function<Task<void>()> hook, std::string name) {
  if (!hook) return;
  get_runtime_handle()->spawn(run_hook(std::move(hook)), std::move(name));
}

}  // namespace vx::login
