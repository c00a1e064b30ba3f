#pragma once
// SharedState: the application's managed state, the one authoritative
// UtilityState behind one blocking mutex. Every access locks, copies or
// replaces, and unlocks; nothing waits while holding it. The application has
// one, handed to the commands that need it.
#include <memory>

#include "base/runtime/poisonable_mutex.hpp"
#include "records/structs/utility_state.hpp"

namespace vx {

struct SharedState {
  PoisonableMutex mutex;
  UtilityState state;  // the record's defaults are the start state
};

// The state every start begins with.
UtilityState initial_utility_state();

// The application's one SharedState, made on first use; the dispatcher hands
// it to the commands and logout resets it.
std::shared_ptr<SharedState> app_shared_state();

}  // namespace vx
