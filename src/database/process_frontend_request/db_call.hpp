#pragma once
// Runs one blocking statement-layer operation from a request task: on the
// runtime's blocking pool when there is a runtime, else right here.
#include <optional>
#include <type_traits>
#include <utility>

#include "database/process_frontend_request/blocking_call.hpp"
#include "utils/runtime/runtime_handle.hpp"

namespace vx::frontend {

// Hands the blocking pool a default-constructible value.
template <class Fn>
struct AsOptional {
  Fn fn;
  std::optional<std::invoke_result_t<Fn>> operator()() { return fn(); }
};

template <class Fn>
Task<std::invoke_result_t<Fn>> db_call(Fn fn) {
  auto runtime = try_get_runtime_handle();
  if (!runtime) co_return fn();
  // Named first: a closure prvalue argument of a coroutine call would be
  // destroyed twice (g++ 12).
  AsOptional<Fn> call{std::move(fn)};
  auto result = co_await blocking_call(*runtime, std::move(call));
  co_return std::move(*result);
}

}  // namespace vx::frontend
