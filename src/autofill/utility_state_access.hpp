#pragma once
// The utility state's two commands and logout's reset. The state is stored,
// copied and broadcast whole; no native component decides anything from it.
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors/result.hpp"
#include "records/structs/app_state.hpp"
#include "autofill/utility_env.hpp"

namespace vx::autofill {

// "state lock error: {}"
std::string state_lock_error_text(const std::string& lock_text);

// Stores the state whole and emits "utility_state_updated" with its text.
// Fails with the lock error text; nothing is stored or sent then.
Result<nlohmann::json, std::string> set_utility_state(const UtilityEnv& env, UtilityState newState);

// The stored state's text (its fields in their declared order), with authdone
// from the process-wide authentication record.
Result<std::string, std::string> get_utility_state(const UtilityEnv& env);

// Logout's reset: the start state, under the lock. Gives the state's text for
// the "utility_state_updated" broadcast, or the lock's failure text (the state
// is then left as it was).
Result<std::string, std::string> reset_utility_state(SharedState& shared);

}  // namespace vx::autofill
