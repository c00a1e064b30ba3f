/*
 * Exercises the coroutine runtime from outside: blocking work runs on another thread and the task
 * resumes on its worker, an exception that escapes a spawned task reaches the failure reporter,
 * and a sleeping task leaves its worker free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/runtime/runtime.hpp"

namespace vx {
namespace {

TEST(RuntimeTest, BlockingWorkRunsOffTheWorkerPoolAndResumes) {
  Runtime rt(1, 2);
  auto task = [&]() -> Task<int> {
    auto worker = std::this_thread::get_id();
    auto blocking_thread = co_await run_blocking(rt, [] { return std::this_thread::get_id(); });
    EXPECT_NE(worker, blocking_thread);
    int v = co_await run_blocking(rt, [] { return 41; });
    // With a single worker there is one thread to resume on, so the ids must be equal.
    EXPECT_EQ(worker, std::this_thread::get_id());
    co_return v + 1;
  };
  EXPECT_EQ(rt.block_on(task()), 42);
}

TEST(RuntimeTest, EscapingExceptionIsReportedAndOtherTasksGoOn) {
  Runtime rt(2, 1);
  std::promise<std::string> reported;
  // The reporter holds a reference to a local promise, so it is cleared before this test returns.
  set_task_failure_reporter([&](const std::string& name, const std::string& what) {
    reported.set_value(name + ": " + what);
  });
  rt.spawn([]() -> Task<void> {
    throw std::runtime_error("boom");
    // Never reached, but it makes the lambda a coroutine; without it the throw would happen at the
    // call, before spawn.
    co_return;
  }(), "failing");
  EXPECT_EQ(reported.get_future().get(), "failing: boom");
  set_task_failure_reporter(nullptr);
  EXPECT_EQ(rt.block_on([]() -> Task<int> { co_return 7; }()), 7);
}

TEST(RuntimeTest, SleepDoesNotHoldTheOnlyWorker) {
  Runtime rt(1, 1);
  std::atomic<int> order{0};
  std::promise<void> done;
  // Coroutine lambdas keep their captures in the lambda object, so the
  // lambdas must outlive the tasks.
  auto sleeper = [&]() -> Task<void> {
    co_await sleep_for(std::chrono::milliseconds(50));
    // fetch_add returns the old value: quick, spawned second, must see 0 and sleeper 1.
    EXPECT_EQ(order.fetch_add(1), 1);
    done.set_value();
  };
  auto quick = [&]() -> Task<void> {
    EXPECT_EQ(order.fetch_add(1), 0);
    co_return;
  };
  rt.spawn(sleeper());
  rt.spawn(quick());
  done.get_future().wait();
}

}  // namespace
}  // namespace vx
