#pragma once
// What the channel tests share: one runtime, private XDG folders, one
// fake back end for the whole program (the endpoint table is built once per
// process, so every test talks to the same address), and a watch on the
// channel's log records.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "channel/channel_log.hpp"
#include "support/fake_backend.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::channel_test {

Runtime& runtime();
testing::FakeBackend& backend();
// Stops the fake back end, waits `down_for`, and starts it again on the same
// port with the same CA, from a thread of its own.
void restart_backend_later(std::chrono::milliseconds down_for);
void join_restart();

template <class T>
Task<std::optional<T>> wrap_optional(Task<T> task) {
  co_return co_await std::move(task);
}
// block_on needs a default-constructible result; a Result is not one.
template <class T>
T wait_for(Task<T> task) {
  return std::move(*runtime().block_on(wrap_optional(std::move(task))));
}

// Collects the channel's log records while it lives.
class LogWatch {
 public:
  std::vector<testing::RecordedLog> records() const { return recorder_.records(); }
  std::vector<std::string> messages() const { return recorder_.messages(); }

 private:
  testing::LogRecorder recorder_{testing::LogRecorder::files({kChannelLogFile})};
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace vx::channel_test
