#pragma once
// What the login flows need of subsystems above them (the shell, the
// fingerprint key link, the browser extension link), handed to each flow by
// its caller; the composition root binds the program's. An unbound entry is
// skipped, so the flows also run (and are tested) without a shell.
#include <functional>
#include <string>

#include "session/event_sink.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "session/event_sink.hpp"

namespace vx::login {

struct LoginEnv {
  // send_to_frontend: emits a named event with its payload text.
  EventSink send_to_frontend;
  // Records the number as the tag "mobileno" of the error-report scope.
  std::function<void(const std::string&)> set_report_tag_mobileno;
  // Started, never awaited, after every completed login.
  std::function<Task<void>()> run_browser_extension_detection;
  // Sets the fingerprint key's pending command back to "NONE".
  std::function<Task<void>()> reset_command_purpose;
};

// Emits through the environment's sink; nothing happens without one.
void send_event(const LoginEnv& env, const std::string& name, const std::string& payload);

// Starts a hook's task on the runtime of RUNTIME_HANDLE without awaiting it.
void spawn_hook(std::function<Task<void>()> hook, std::string name);

}  // namespace vx::login
