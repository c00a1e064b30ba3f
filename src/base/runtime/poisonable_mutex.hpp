#pragma once
// A blocking mutex that remembers when a holder failed: a guard released while
// an exception unwinds marks it poisoned, and every later checked lock reports
// that instead of handing out state a failed writer may have left half done.
// Plain lock()/unlock() keep it usable with std::lock_guard.
#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "base/errors/app_error.hpp"
#include "base/errors/result.hpp"

namespace vx {

class PoisonableMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonableMutex& m) : m_(&m), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept : m_(other.m_), exceptions_(other.exceptions_) {
      other.m_ = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (m_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) m_->poisoned_ = true;
      m_->mutex_.unlock();
    }

   private:
    PoisonableMutex* m_;
    int exceptions_;
  };

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

  // The lock, or the poisoned text (the mutex is released again then).
  Result<Guard, std::string> lock_checked() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return err(std::string(kPoisonedLockText));
    }
    return Guard(*this);
  }

  bool poisoned() const { return poisoned_; }
  // Tests: as if a holder had failed.
  void poison_for_tests() { poisoned_ = true; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace vx
