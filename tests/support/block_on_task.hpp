#pragma once
// Runs a task to its end from a test thread, whatever its value type (the
// runtime's block_on needs a default-constructible one).
#include <optional>

#include "base/runtime/runtime.hpp"

namespace vx::test_support {

template <class T>
Task<std::optional<T>> as_optional(Task<T> task) {
  co_return co_await std::move(task);
}

template <class T>
T block_on_task(Runtime& rt, Task<T> task) {
  return std::move(*rt.block_on(as_optional(std::move(task))));
}

inline void block_on_task(Runtime& rt, Task<void> task) { rt.block_on(std::move(task)); }

}  // namespace vx::test_support
