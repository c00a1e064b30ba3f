#pragma once
// In-memory input for tests: events are pushed by the test, Ctrl and the
// focus are set by it, and typed texts are recorded.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/input/input.hpp"

namespace vx::input {

class MemoryInput : public InputPlatform {
 public:
  bool available() override;
  Result<int, ListenError> listen(std::function<void(const MouseEvent&)> callback) override;
  bool ctrl_held() override;
  std::optional<WindowId> focused_window() override;
  Result<Unit, std::string> type_text(std::string_view utf8) override;

  // Test controls.
  void set_available(bool available);
  void set_listen_error(std::optional<ListenError> error);
  // Ctrl as a function, so a test can tie it to its clock.
  void set_ctrl(std::function<bool()> held);
  void set_ctrl(bool held);
  void set_focus(std::optional<WindowId> window);
  // Calls the registered callback on the caller's thread.
  void emit(MouseEvent event);
  std::vector<std::string> typed() const;
  // Waits (real time) until `count` texts were typed.
  bool wait_typed(std::size_t count, int timeout_ms = 5000) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool available_ = true;
  std::optional<ListenError> listen_error_;
  std::function<void(const MouseEvent&)> callback_;
  std::function<bool()> ctrl_ = [] { return false; };
  std::optional<WindowId> focus_ = 1;
  std::vector<std::string> typed_;
};

}  // namespace vx::input
