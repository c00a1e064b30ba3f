#pragma once
// A process-wide text behind a read-write lock; "unknown" means not set.
// Readers copy the text and let go of the lock at once, so no lock is ever
// held across a network wait.
#include <mutex>
#include <shared_mutex>
#include <string>

namespace vx {

inline constexpr const char* kUnknownText = "unknown";

class GuardedText {
 public:
  std::string read() const {
    std::shared_lock lock(mutex_);
    return text_;
  }
  void write(std::string text) {
    std::unique_lock lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::string text_ = kUnknownText;
};

// A name for one process-wide GuardedText, made on first use, so that the
// value can be read from anywhere, static initialisers included.
template <GuardedText& (*Cell)()>
struct ProcessText {
  std::string read() const { return Cell().read(); }
  void write(std::string text) const { Cell().write(std::move(text)); }
};

}  // namespace vx
