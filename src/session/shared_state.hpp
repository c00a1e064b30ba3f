#pragma once
// The application's one SharedState (defined with the utility state's
// commands), handed to the commands that need it.
#include <memory>

#include "autofill/shared_state.hpp"

namespace vx {

// The state every start begins with.
UtilityState initial_utility_state();

// The application's one SharedState, made on first use; the dispatcher hands
// it to the commands and logout resets it.
std::shared_ptr<SharedState> app_shared_state();

}  // namespace vx
