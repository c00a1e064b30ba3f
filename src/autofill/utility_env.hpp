#pragma once
// The services the hand-off, the form window, the utility state and the
// credential view use, given by the composition root (the running program)
// or by a test. Nothing here reaches a process-wide value by itself, so the
// same bodies run against the in-memory shell with recorded events.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/app_state.hpp"
#include "records/structs/db_rows.hpp"
#include "autofill/extension_sender.hpp"
#include "session/shared_state.hpp"

namespace vx::autofill {

struct UtilityEnv {
  // The application handle: none before start-up stored it, or a lock error.
  std::function<AppResult<std::optional<shell::AppPtr>>()> app_handle;
  // Emits an event with its text payload to every page; never fails.
  std::function<void(const std::string& event, const std::string& payload)> send_to_frontend;
  std::shared_ptr<SharedState> state;
  // The stored credential rows of the same host as the address.
  std::function<Task<AppResult<std::vector<Pass>>>(std::string url)> search_pass_by_url;
  // A copy of the process-wide authentication record.
  std::function<AuthDoneStruct()> auth_done;
  // The extension link's server; null when no port could be bound.
  std::function<std::shared_ptr<ExtensionSender>()> extension_server;
  // Timer waits; tests replace them to check the order without waiting.
  std::function<Task<void>(std::chrono::milliseconds)> wait;
  // The chat-completions key (empty: assisted matching off) and endpoint.
  std::function<std::string()> chat_key;
  std::function<std::string()> chat_url;
  // Starts a task without waiting for it (the runtime's spawn).
  std::function<void(Task<void>)> spawn;
};

// The waits of the runtime (vx::sleep_for).
std::function<Task<void>(std::chrono::milliseconds)> runtime_wait();

}  // namespace vx::autofill
