#pragma once
// One page command call as the command bodies see it.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "autofill/extension_sender.hpp"
#include "commands/command_answer.hpp"
#include "commands/command_services.hpp"
#include "platform/shell/shell.hpp"
#include "session/shared_state.hpp"

namespace vx::commands {

struct CommandCall {
  std::string window_label;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  shell::AppPtr app;  // may be null in tests of a body alone
  std::shared_ptr<SharedState> state;
  std::shared_ptr<const CommandServices> services;  // may be null in tests of a body alone
};

}  // namespace vx::commands
