#pragma once
// SharedState: the application's managed state, the one authoritative
// UtilityState behind one blocking mutex. Every access locks, copies or
// replaces, and unlocks; nothing waits while holding it.
#include "base/runtime/poisonable_mutex.hpp"
#include "records/structs/utility_state.hpp"

namespace vx {

struct SharedState {
  PoisonableMutex mutex;
  UtilityState state;  // the record's defaults are the start state
};

}  // namespace vx
