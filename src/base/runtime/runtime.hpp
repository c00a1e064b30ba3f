#pragma once
// The program's asynchronous runtime: a worker pool that runs tasks written as
// C++20 coroutines, timers, and a separate pool for blocking sections (SQLite,
// file I/O, HTTP) so that a slow call never holds a worker other tasks need.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

namespace vx {

template <class T = void>
using Task = boost::asio::awaitable<T>;

class Runtime {
 public:
  using Executor = boost::asio::thread_pool::executor_type;

  // workers 0 means one per core.
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Executor executor() { return workers_.get_executor(); }
  Executor blocking_executor() { return blocking_.get_executor(); }

  // Starts a task without awaiting it. An exception that escapes the task is
  // reported (name and what()) and the task ends; nothing else is affected.
  void spawn(Task<void> task, std::string name = "task");

  // Starts a task and blocks the calling (non-worker) thread until it ends.
  template <class T>
  T block_on(Task<T> task) {
    return boost::asio::co_spawn(executor(), std::move(task), boost::asio::use_future).get();
  }

  // Stops both pools and joins their threads.
  void shutdown();

 private:
  boost::asio::thread_pool workers_;
  boost::asio::thread_pool blocking_;
};

// Reports an exception that escaped a detached task. Replaceable so that the
// log writer can take over once it exists; the default prints to the console.
using TaskFailureReporter = std::function<void(const std::string& task, const std::string& what)>;
void set_task_failure_reporter(TaskFailureReporter reporter);
void report_task_failure(const std::string& task, std::exception_ptr error);

// Rule for every caller (g++ 12): never write a lambda inside a co_await
// expression; name it first (`auto work = [..]{..}; co_await run_blocking(rt, std::move(work));`).
// A closure created inside the expression may be destroyed twice.
namespace detail {
// A plain coroutine that owns the function in its frame. g++ 12 destroys a
// coroutine lambda's closure twice when it is a temporary inside a co_await
// expression, so no closure is ever created there.
template <class F>
Task<std::invoke_result_t<F>> invoke_as_task(F fn) {
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    fn();
    co_return;
  } else {
    co_return fn();
  }
}
}  // namespace detail

// Runs a blocking function on the runtime's blocking pool; awaiting the
// result resumes the task on its own executor with the function's result.
// An ordinary function (not a coroutine) that moves the function out of its
// argument at once: g++ 12 may destroy a closure temporary of the caller's
// co_await expression twice, and a moved-from closure owns nothing.
template <class F>
Task<std::invoke_result_t<std::decay_t<F>>> run_blocking(Runtime& rt, F&& fn) {
  return boost::asio::co_spawn(rt.blocking_executor(),
                               detail::invoke_as_task(std::decay_t<F>(std::forward<F>(fn))),
                               boost::asio::use_awaitable);
}

// Suspends the awaiting task for a while without holding a thread.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace vx
