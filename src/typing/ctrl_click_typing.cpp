/*
 * Types one stored text into the focused window after a Ctrl+left click. Arming stores the text
 * and starts an expiry timer; a left press with Ctrl held sets a pending flag, and the left
 * release that consumes it records the focused window and starts a thread. That thread waits for
 * Ctrl to come up, pauses, then takes the text under the lock and types it if the focus is
 * unchanged. Callers, the listener, typing threads and timers share one State, whose mutex guards
 * the text, its flag and the generation.
 */
#include "typing/ctrl_click_typing.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "typing/typing_log.hpp"
#include "typing/wipe.hpp"

namespace vx::typing {

using input::MouseButton;
using input::MouseEventKind;

// Has to be owned by a shared_ptr, because arm() and callback() call shared_from_this(). Typing
// threads hold a strong reference, so the state outlives the CtrlClickTyping object while one
// runs; timers and the listener hold weak ones.
struct CtrlClickTyping::State : std::enable_shared_from_this<State> {
  explicit State(TypingEnv e) : env(std::move(e)) {}

  TypingEnv env;
  // The armed text and its flag change together, in one step under this lock.
  mutable std::mutex armed_mutex;
  bool should_listen = false;
  std::optional<std::string> texttowrite;
  // Raised by each arming, disarm and taking, so a timer can tell whether its own text is still
  // the current one. With A armed as 1 and B as 2, A's timer brings 1, finds 2 and leaves B alone.
  std::uint64_t arm_generation = 0;
  std::atomic<bool> ctrl_click_pending{false};

  // The caller must hold armed_mutex. Wiping comes before reset(), which would release the buffer
  // with the text still in it.
  void clear_locked() {
    if (texttowrite) wipe(*texttowrite);
    texttowrite.reset();
    should_listen = false;
  }

  void arm(std::string text) {
    log_record("front_commands simulate_typing fn called ", LogLevel::Info, kTypingSourceFile);
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(armed_mutex);
      if (texttowrite) wipe(*texttowrite);
      texttowrite.emplace(text);
      should_listen = true;
      generation = ++arm_generation;
    }
    wipe(text);
    std::weak_ptr<State> weak = shared_from_this();
    env.run_after(std::chrono::duration_cast<std::chrono::milliseconds>(kArmedTextLifetime),
                  [weak, generation] {
                    if (auto self = weak.lock()) self->expire(generation);
                  });
  }

  void expire(std::uint64_t generation) {
    {
      std::lock_guard lock(armed_mutex);
      // A later arming, a typing or a logout took this text's place.
      if (generation != arm_generation || !should_listen) return;
      clear_locked();
    }
    log_record("simulatetyping armed text expired", LogLevel::Info, kTypingSourceFile);
  }

  void disarm() {
    std::lock_guard lock(armed_mutex);
    clear_locked();
    ++arm_generation;
  }

  void callback(const input::MouseEvent& event) {
    if (event.kind == MouseEventKind::Press && event.button == MouseButton::Left) {
      if (!env.input->ctrl_held()) return;
      log_record("main  setup_mouse_listener Ctrl+Left press detected, pending release",
                 LogLevel::Info, kTypingSourceFile);
      ctrl_click_pending = true;
      return;
    }
    if (event.kind == MouseEventKind::Press && event.button == MouseButton::Middle) {
      log_record("main  setup_mouse_listener Middle mouse button was pressed.", LogLevel::Info,
                 kTypingSourceFile);
      return;
    }
    if (event.kind == MouseEventKind::Release && event.button == MouseButton::Left) {
      // The exchange lets one release consume the pending press, so a plain click's release ends
      // here. Ctrl is not checked again: it may already be up by now.
      if (!ctrl_click_pending.exchange(false)) return;
      log_record("main  setup_mouse_listener Ctrl+Left release \u2014 firing autofill",
                 LogLevel::Info, kTypingSourceFile);
      // Read now, because the typing thread looks again one to two seconds later and compares
      // against this window.
      const auto focus = env.input->focused_window();
      auto self = shared_from_this();
      env.start_thread([self, focus] { self->after_ctrl_release(focus); });
    }
  }

  void after_ctrl_release(std::optional<input::WindowId> focus) {
    // Waits up to 1 s for Ctrl to be released, polling every 20 ms, then another 1 s in either
    // case. If Ctrl is still held at the deadline, typing goes ahead.
    const auto deadline = env.now() + kCtrlReleaseWait;
    while (env.input->ctrl_held() && env.now() < deadline) env.sleep_for(kCtrlPollInterval);
    env.sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(kTypingDelay));
    handle(focus);
  }

  void handle(std::optional<input::WindowId> focus_at_release) {
    log_record("handle_mouse_press_event called", LogLevel::Info, kTypingSourceFile);
    {
      // An early exit for Ctrl+clicks with nothing armed. The lock is dropped before the focus
      // query, so the flag has to be tested again when the text is taken.
      std::lock_guard lock(armed_mutex);
      if (!should_listen) return;
    }
    log_record("handle_mouse_press_event should_listen_value true", LogLevel::Info,
               kTypingSourceFile);
    // This return comes before the text is taken, so the text stays armed and a later Ctrl+click
    // can still type it until it expires.
    if (env.input->focused_window() != focus_at_release) {
      log_record("handle_mouse_press_event focus changed, nothing typed", LogLevel::Warning,
                 kTypingSourceFile);
      return;
    }
    std::optional<std::string> text;
    {
      // Taking the text and disarming in one step: of two quick clicks only
      // one finds it.
      std::lock_guard lock(armed_mutex);
      if (!should_listen) return;
      if (texttowrite) {
        text.emplace(*texttowrite);
        wipe(*texttowrite);
      }
      texttowrite.reset();
      should_listen = false;
      ++arm_generation;
    }
    if (!text) {
      log_record("handle_mouse_press_event Text to write not found  Error", LogLevel::Error,
                 kTypingSourceFile);
      return;
    }
    log_record("main  handle_mouse_press_event Attempting to simulate typing", LogLevel::Info,
               kTypingSourceFile);
    // The text is already disarmed here, so an unavailable input or a failed type_text() uses it
    // up and a new arming is needed.
    if (!env.input->available()) {
      log_record("handle_mouse_press_event keyboard synthesizer creation Error", LogLevel::Error,
                 nlohmann::json::object({{"error", "no X display with the XTest extension"}}),
                 kTypingSourceFile);
    } else {
      // The input method stays attached: X11 clients take synthetic keys
      // through their own keymap, so there is nothing to detach.
      auto typed = env.input->type_text(*text);
      if (typed) {
        log_record("main  handle_mouse_press_event text entered succesfully", LogLevel::Info,
                   kTypingSourceFile);
      } else {
        log_record("handle_mouse_press_event typing result Error", LogLevel::Error,
                   nlohmann::json::object({{"error", typed.error()}}), kTypingSourceFile);
      }
      log_record("main  handle_mouse_press_event  simulate typing", LogLevel::Info,
                 kTypingSourceFile);
    }
    wipe(*text);
  }
};

CtrlClickTyping::CtrlClickTyping(TypingEnv env) : state_(std::make_shared<State>(std::move(env))) {}

// A typing thread still waiting finds the flag cleared and types nothing; one that has already
// taken the text carries on with its own copy.
CtrlClickTyping::~CtrlClickTyping() { state_->disarm(); }

void CtrlClickTyping::simulatetyping(std::string texttowrite) {
  state_->arm(std::move(texttowrite));
}

void CtrlClickTyping::setup_mouse_listener() {
  std::weak_ptr<State> weak = state_;
  auto id = state_->env.input->listen([weak](const input::MouseEvent& event) {
    if (auto self = weak.lock()) self->callback(event);
  });
  if (!id) {
    const char* text =
        id.error() == input::ListenError::PermissionDenied
            ? "Permission Denied. Hooking may require superuser privileges on some systems."
            : "An unknown error occurred.";
    log_record("Main setup_mouse_listener listener Error", LogLevel::Error,
               nlohmann::json::object({{"error", text}}), kTypingSourceFile);
    return;
  }
  log_record("main  setup_mouse_listener Hooked successfully with id", LogLevel::Info,
             nlohmann::json::object({{"id", *id}}), kTypingSourceFile);
  log_record("Main setup_mouse_listener listener ok", LogLevel::Info, kTypingSourceFile);
}

void CtrlClickTyping::setup_mouse_listener_callback(const input::MouseEvent& event) {
  state_->callback(event);
}

void CtrlClickTyping::autofill_after_ctrl_release(std::optional<input::WindowId> focus_at_release) {
  state_->after_ctrl_release(focus_at_release);
}

void CtrlClickTyping::handle_mouse_press_event(std::optional<input::WindowId> focus_at_release) {
  state_->handle(focus_at_release);
}

void CtrlClickTyping::disarm() { state_->disarm(); }

bool CtrlClickTyping::armed() const {
  std::lock_guard lock(state_->armed_mutex);
  return state_->should_listen;
}

TypingEnv system_typing_env(std::shared_ptr<input::InputPlatform> input) {
  TypingEnv env;
  env.input = std::move(input);
  env.now = [] { return Clock::now(); };
  env.sleep_for = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  env.start_thread = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  // Nothing cancels a timer: each sleeps its full delay on its own thread, and the generation
  // check in expire() makes outdated ones do nothing.
  env.run_after = [](std::chrono::milliseconds d, std::function<void()> f) {
    std::thread([d, f = std::move(f)] {
      std::this_thread::sleep_for(d);
      f();
    }).detach();
  };
  return env;
}

}  // namespace vx::typing
