#pragma once
// Ctrl+click typing: a page arms a text; the next Ctrl+left click anywhere on
// the desktop types it into the window that had the focus at the release,
// once, and disarms. An armed text lives at most 60 s and is wiped when it is
// cleared.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/input/input.hpp"

namespace vx::typing {

using Clock = std::chrono::steady_clock;

// What the typing logic needs from outside; tests give their own clock and
// run threads and timers by hand.
struct TypingEnv {
  std::shared_ptr<input::InputPlatform> input;
  std::function<Clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep_for;
  // Starts a detached thread.
  std::function<void(std::function<void()>)> start_thread;
  // Runs the function once after the delay, on some other thread.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> run_after;
};

// The real clock, detached threads and a sleeping thread per timer.
TypingEnv system_typing_env(std::shared_ptr<input::InputPlatform> input);

inline constexpr auto kArmedTextLifetime = std::chrono::seconds(60);
inline constexpr auto kCtrlReleaseWait = std::chrono::seconds(1);
inline constexpr auto kCtrlPollInterval = std::chrono::milliseconds(20);
inline constexpr auto kTypingDelay = std::chrono::seconds(1);

class CtrlClickTyping {
 public:
  explicit CtrlClickTyping(TypingEnv env);
  ~CtrlClickTyping();
  CtrlClickTyping(const CtrlClickTyping&) = delete;
  CtrlClickTyping& operator=(const CtrlClickTyping&) = delete;

  // The command body: arms `texttowrite`, replacing an armed text.
  void simulatetyping(std::string texttowrite);
  // Registers the callback with the global listener (once, at start-up).
  void setup_mouse_listener();
  void setup_mouse_listener_callback(const input::MouseEvent& event);
  // The typing thread's body; `focus_at_release` is the focused window when
  // the click's button went up.
  void autofill_after_ctrl_release(std::optional<input::WindowId> focus_at_release);
  void handle_mouse_press_event(std::optional<input::WindowId> focus_at_release);
  // Logout: disarms and wipes the armed text.
  void disarm();

  bool armed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vx::typing
