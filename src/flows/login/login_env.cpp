#include "flows/login/login_env.hpp"

#include "base/runtime/runtime_handle.hpp"

namespace vx::login {
namespace {

// The hook is a parameter, so it lives in this frame until its task ends.
Task<void> run_hook(std::function<Task<void>()> hook) { co_await hook(); }

}  // namespace

void send_event(const LoginEnv& env, const std::string& name, const std::string& payload) {
  if (env.send_to_frontend) env.send_to_frontend(name, payload);
}

void spawn_hook(std::function<Task<void>()> hook, std::string name) {
  if (!hook) return;
  get_runtime_handle()->spawn(run_hook(std::move(hook)), std::move(name));
}

}  // namespace vx::login
