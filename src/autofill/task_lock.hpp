#pragma once
// A lock for tasks that wait while holding it (window builds with their timer
// waits): the waiting task polls on a timer instead of blocking a worker, and
// the holder may release it from whichever worker it resumed on.
#include <atomic>
#include <chrono>

#include "base/runtime/runtime.hpp"

namespace vx::autofill {

class TaskLock {
 public:
  class Guard {
   public:
    explicit Guard(TaskLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_ != nullptr) lock_->held_.store(false);
    }

   private:
    TaskLock* lock_;
  };

  Task<Guard> acquire() {
    while (held_.exchange(true)) co_await sleep_for(std::chrono::milliseconds(10));
    co_return Guard(this);
  }

 private:
  std::atomic<bool> held_{false};
};

// Runs that build the form window, one at a time.
TaskLock& form_window_builds();
// Launches of the credential view, one at a time.
TaskLock& credential_view_launches();

}  // namespace vx::autofill
