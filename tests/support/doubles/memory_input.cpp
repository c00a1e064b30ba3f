/*
 * Implements the input double on fields guarded by one mutex. Listening stores a callback that
 * emit() runs later, and typing appends to a list that wait_typed() watches through a condition
 * variable. Functions supplied from outside are copied under the lock and called after its
 * release, so they may use this object again without deadlock.
 */
#include "support/doubles/memory_input.hpp"

#include <chrono>

namespace vx::input {

bool MemoryInput::available() {
  std::lock_guard lock(mutex_);
  return available_;
}

Result<int, ListenError> MemoryInput::listen(std::function<void(const MouseEvent&)> callback) {
  std::lock_guard lock(mutex_);
  // A set error refuses each call until it is cleared with nullopt, and an earlier callback then
  // stays registered. A successful call replaces that callback.
  if (listen_error_) return err(*listen_error_);
  callback_ = std::move(callback);
  return 1;
}

bool MemoryInput::ctrl_held() {
  std::function<bool()> f;
  {
    std::lock_guard lock(mutex_);
    f = ctrl_;
  }
  return f();
}

std::optional<WindowId> MemoryInput::focused_window() {
  std::lock_guard lock(mutex_);
  return focus_;
}

Result<Unit, std::string> MemoryInput::type_text(std::string_view utf8) {
  // One NUL anywhere refuses the whole text, and nothing is recorded.
  if (utf8.find('\0') != std::string_view::npos) return err(std::string(kNulRefused));
  std::lock_guard lock(mutex_);
  typed_.emplace_back(utf8);
  cv_.notify_all();
  return Unit{};
}

void MemoryInput::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void MemoryInput::set_listen_error(std::optional<ListenError> error) {
  std::lock_guard lock(mutex_);
  listen_error_ = error;
}

void MemoryInput::set_ctrl(std::function<bool()> held) {
  std::lock_guard lock(mutex_);
  ctrl_ = std::move(held);
}

void MemoryInput::set_ctrl(bool held) {
  set_ctrl(std::function<bool()>([held] { return held; }));
}

void MemoryInput::set_focus(std::optional<WindowId> window) {
  std::lock_guard lock(mutex_);
  focus_ = window;
}

void MemoryInput::emit(MouseEvent event) {
  std::function<void(const MouseEvent&)> cb;
  {
    std::lock_guard lock(mutex_);
    cb = callback_;
  }
  if (cb) cb(event);
}

std::vector<std::string> MemoryInput::typed() const {
  std::lock_guard lock(mutex_);
  return typed_;
}

bool MemoryInput::wait_typed(std::size_t count, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // The count is a total since construction, so texts typed before the wait also satisfy it, and a
  // count of 0 returns at once. A timeout gives false.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return typed_.size() >= count; });
}

}  // namespace vx::input
