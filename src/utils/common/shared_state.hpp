#pragma once
// SharedState: the application's managed state, one mutex around the
// utility button's UtilityState, handed to the commands that need it.
#include <memory>
#include <mutex>

#include "utils/structs/utility_state.hpp"

namespace vx {

// The state every start begins with.
UtilityState initial_utility_state();

struct SharedState {
  std::mutex mutex;
  UtilityState state = initial_utility_state();
};

// The application's one SharedState, made on first use; the dispatcher hands
// it to the commands and logout resets it.
std::shared_ptr<SharedState> app_shared_state();

}  // namespace vx
