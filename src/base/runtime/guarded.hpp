#pragma once
// A process-wide value behind a read-write lock. Readers get a copy and let
// go of the lock at once, so no lock is ever held across a wait.
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace vx {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}

  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

}  // namespace vx
