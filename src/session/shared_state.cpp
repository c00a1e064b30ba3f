#include "session/shared_state.hpp"

namespace vx {

// The record's defaults are the start's values: flags off, texts empty,
// maxAuthTime 2, chromeSessionPasses an empty array, the rest none.
UtilityState initial_utility_state() { return UtilityState{}; }

std::shared_ptr<SharedState> app_shared_state() {
  static const auto state = std::make_shared<SharedState>();
  return state;
}

}  // namespace vx
