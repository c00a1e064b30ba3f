#pragma once
// Runs a task to its end from the test's thread. The task's value goes
// through an optional: the runtime's futures need a default-constructible
// value, and results have none.
#include <optional>
#include <utility>

#include "utils/runtime/runtime.hpp"

namespace vx::testing {

template <class T>
Task<std::optional<T>> wrap_in_optional(Task<T> task) {
  co_return co_await std::move(task);
}

template <class T>
T run_task(Runtime& rt, Task<T> task) {
  return std::move(*rt.block_on(wrap_in_optional(std::move(task))));
}

}  // namespace vx::testing
