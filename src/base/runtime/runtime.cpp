/*
 * Runs coroutines on a worker pool next to a pool for blocking calls, and sends exceptions that
 * escape a spawned task to a replaceable reporter. The destructor ends both pools through
 * shutdown().
 */
#include "base/runtime/runtime.hpp"

#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

namespace vx {
namespace {

std::mutex g_reporter_mutex;
TaskFailureReporter g_reporter;

unsigned worker_count(unsigned requested) {
  if (requested) return requested;
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency() may give 0 when the count is unknown; 4 workers are used then.
  return n ? n : 4;
}

}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(worker_count(workers)), blocking_(blocking_threads ? blocking_threads : 1) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  // Both pools are told to stop before either is joined, so neither keeps starting queued work
  // while the other is waited for.
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

void Runtime::spawn(Task<void> task, std::string name) {
  boost::asio::co_spawn(executor(), std::move(task),
                        [name = std::move(name)](std::exception_ptr e) {
                          if (e) report_task_failure(name, e);
                        });
}

void set_task_failure_reporter(TaskFailureReporter reporter) {
  std::lock_guard lock(g_reporter_mutex);
  g_reporter = std::move(reporter);
}

void report_task_failure(const std::string& task, std::exception_ptr error) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  // Copied out so that the reporter runs without the lock and may itself call
  // set_task_failure_reporter().
  TaskFailureReporter reporter;
  {
    std::lock_guard lock(g_reporter_mutex);
    reporter = g_reporter;
  }
  if (reporter) {
    reporter(task, what);
  } else {
    spdlog::error("task {} failed: {}", task, what);
  }
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace vx
