#pragma once
// Global input of the desktop session: mouse button events of every
// application, the Ctrl state, the focused window, and typing a text into the
// focused window as keyboard input. One interface, an X11 implementation for
// the program and an in-memory one for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"

namespace vx::input {

enum class MouseEventKind { Press, Release, Wheel, Move };
enum class MouseButton { Left, Middle, Right, Other };

struct MouseEvent {
  MouseEventKind kind = MouseEventKind::Press;
  MouseButton button = MouseButton::Left;
};

using WindowId = std::uint64_t;

enum class ListenError { PermissionDenied, Unknown };

// The text of the typer's refusal of a text that holds a NUL character.
inline constexpr const char* kNulRefused = "the text contained a null byte";

class InputPlatform {
 public:
  virtual ~InputPlatform() = default;

  // Whether a display with the needed extensions answers.
  virtual bool available() = 0;

  // Delivers every global button event to `callback` on a thread of the
  // listener's own, for the life of this object. Answers a registration id.
  virtual Result<int, ListenError> listen(std::function<void(const MouseEvent&)> callback) = 0;

  // Either Ctrl key is down now.
  virtual bool ctrl_held() = 0;

  // The window that has the keyboard focus now, if any.
  virtual std::optional<WindowId> focused_window() = 0;

  // Types the UTF-8 text into the focused window: Tab and Return for "\t" and
  // "\n", every other character as itself. A NUL fails with kNulRefused
  // before anything is sent.
  virtual Result<Unit, std::string> type_text(std::string_view utf8) = 0;
};

// The X11 layer: XInput2 raw button events, the core keymap and XTest.
std::shared_ptr<InputPlatform> make_x11_input();

}  // namespace vx::input
