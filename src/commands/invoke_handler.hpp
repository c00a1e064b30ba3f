#pragma once
// The page-command dispatcher: matches the name, checks that the calling
// window may use the command bridge, then answers at once or starts the
// command as its own task on the command runtime.
#include <memory>

#include "autofill/extension_sender.hpp"
#include "config/capabilities.hpp"
#include "platform/shell/shell.hpp"
#include "session/shared_state.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::commands {

struct CommandEnv {
  std::weak_ptr<shell::App> app;
  std::shared_ptr<SharedState> state;
  std::shared_ptr<const CapabilityTable> capabilities;
  // The extension link's sender; null while the link has no port.
  std::function<std::shared_ptr<autofill::ExtensionSender>()> extension_server;
};

// True when the call was taken (answered now or later); false for a name
// that is no command of ours, which the shell then answers itself.
bool invoke_handler(const CommandEnv& env, shell::Invocation invocation);

// The runtime the command tasks run on, created on first use; separate from
// the program's runtime that start-up tasks and log writes use.
Runtime& command_runtime();

}  // namespace vx::commands
