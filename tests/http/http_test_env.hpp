#pragma once
// What the HTTP client tests share: a runtime, private XDG folders and
// a way to wait for a task's result from the test thread.
#include <optional>

#include "base/runtime/runtime.hpp"

namespace vx::http_test {

Runtime& runtime();

template <class T>
Task<std::optional<T>> wrap_optional(Task<T> task) {
  co_return co_await std::move(task);
}
// block_on needs a default-constructible result; a Result is not one.
template <class T>
T wait_for(Task<T> task) {
  return std::move(*runtime().block_on(wrap_optional(std::move(task))));
}

}  // namespace vx::http_test
