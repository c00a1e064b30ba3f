/*
 * Supplies the real timer for UtilityEnv::wait. The lambda captures nothing, so the coroutine it
 * starts does not depend on the closure staying alive.
 */
#include "autofill/utility_env.hpp"

namespace vx::autofill {

std::function<Task<void>(std::chrono::milliseconds)> runtime_wait() {
  return [](std::chrono::milliseconds d) -> Task<void> { co_await sleep_for(d); };
}

}  // namespace vx::autofill
