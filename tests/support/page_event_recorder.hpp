#pragma once
// The page events a flow sent, recorded from any thread.
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vx::test_support {

struct PageEvent {
  std::string name;
  std::string payload;
  bool operator==(const PageEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PageEvent& event) {
  return out << event.name << " " << event.payload;
}

class EventRecorder {
 public:
  void record(const std::string& name, const std::string& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload});
  }
  // The events so far, oldest first; the recorder starts empty again.
  std::vector<PageEvent> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<PageEvent> events_;
};

}  // namespace vx::test_support
