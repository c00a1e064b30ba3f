#pragma once
// Runs a blocking function on the runtime's blocking pool and resumes the
// awaiting task with its result. The function object is moved into a plain
// coroutine's frame (not captured by a coroutine lambda): with g++ 12 a
// capturing coroutine lambda handed to co_spawn destroys its captures twice.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

#include "utils/runtime/runtime.hpp"

namespace vx {

namespace detail {
template <class F>
Task<std::invoke_result_t<F>> call_blocking_function(F fn) {
  co_return fn();
}
}  // namespace detail

// The result type must be default-constructible (wrap a Result in an optional).
template <class F>
Task<std::invoke_result_t<F>> blocking_call(Runtime& rt, F fn) {
  co_return co_await boost::asio::co_spawn(rt.blocking_executor(),
                                           detail::call_blocking_function(std::move(fn)),
                                           boost::asio::use_awaitable);
}

}  // namespace vx
