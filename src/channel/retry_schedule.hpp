#pragma once
// Retrying a start-up step that needs the back end: after the first failure
// wait 2, 4, 8 and 16 s, then every 30 s, until it succeeds or the caller says
// stop. The delays are a parameter so that tests run in milliseconds.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

struct RetrySchedule {
  std::vector<std::chrono::milliseconds> first_delays{
      std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
      std::chrono::seconds(16)};
  std::chrono::milliseconds then_every = std::chrono::seconds(30);

  // The wait after the failure of attempt number `failed` (1 = the first).
  std::chrono::milliseconds delay_after(std::size_t failed) const {
    return failed >= 1 && failed <= first_delays.size() ? first_delays[failed - 1] : then_every;
  }
};

// Runs attempt() until it yields a value. on_failure sees each error and the
// number of the attempt that failed; keep_going (when given) is asked before
// each wait and ends the loop when false, which yields the last error.
template <class T>
Task<AppResult<T>> retry_with_schedule(std::function<Task<AppResult<T>>()> attempt,
                                       RetrySchedule schedule,
                                       std::function<void(const AppError&, std::size_t)> on_failure,
                                       std::function<bool()> keep_going = {}) {
  for (std::size_t n = 1;; ++n) {
    AppResult<T> result = co_await attempt();
    if (result) co_return result;
    if (on_failure) on_failure(result.error(), n);
    if (keep_going && !keep_going()) co_return result;
    co_await sleep_for(schedule.delay_after(n));
  }
}

}  // namespace vx
