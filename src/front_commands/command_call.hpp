#pragma once
// One page command call as the command bodies see it.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/shell/shell.hpp"
#include "utils/common/shared_state.hpp"
#include "utils/errors/result.hpp"

namespace vx::commands {

struct CommandCall {
  std::string window_label;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  shell::AppPtr app;  // may be null in tests of a body alone
  std::shared_ptr<SharedState> state;
};

// The page's answer: a value, or the value the call is rejected with.
using CommandAnswer = Result<nlohmann::json, nlohmann::json>;

inline CommandAnswer answer_null() { return nlohmann::json(nullptr); }
inline CommandAnswer reject_with(nlohmann::json value) { return err(std::move(value)); }

}  // namespace vx::commands
