#pragma once
// What a test may do to a shell beyond the App interface the program uses:
// act as a page, as a second start of the program or as the desktop, and
// read back what the shell was asked to do. Only the in-memory shell of the
// tests implements it; the program never sees it.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace vx::shell::memory {

class MemoryWindow;

struct EmittedEvent {
  std::string target;  // a window label, or "*" for every window
  std::string event;
  std::string payload;
  std::vector<std::string> recipients;  // labels of the windows that got it
};

// A page's answer: what its promise settles with.
struct InvokeOutcome {
  bool answered = false;  // false: no answer within the wait
  bool ok = false;
  nlohmann::json value;
  // The answer's JSON text as the page's bridge receives it (a record answer
  // keeps its field order here; `value` sorts the keys).
  std::string text;
};

class ShellTestControls {
 public:
  virtual ~ShellTestControls() = default;

  // Calls a command as a page of the window would; waits for the answer.
  virtual InvokeOutcome invoke(const std::string& window_label, const std::string& command,
                               nlohmann::json args = nlohmann::json::object(),
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) = 0;
  // A page of the window emits an event: the native listeners hear it and
  // every page gets it back, as with a real page.
  virtual InvokeOutcome page_emit(const std::string& window_label, const std::string& event,
                                  const std::string& payload) = 0;
  // A second start of the program hands over its arguments and folder.
  virtual void second_instance(std::vector<std::string> args, std::string cwd) = 0;

  // Events sent to pages, in order.
  virtual std::vector<EmittedEvent> emitted() const = 0;
  virtual std::vector<EmittedEvent> emitted(const std::string& event) const = 0;
  virtual void clear_emitted() = 0;
  // Waits until an event of that name has been emitted count times.
  virtual bool wait_for_event(const std::string& event, std::size_t count,
                              std::chrono::milliseconds timeout) = 0;

  // The window's own controls; nullptr when there is no such window.
  virtual std::shared_ptr<MemoryWindow> memory_window(const std::string& label) = 0;
  virtual void set_primary_monitor(ShellResult<std::optional<Monitor>> monitor) = 0;
  virtual void set_monitors(ShellResult<std::vector<Monitor>> monitors) = 0;
  virtual void fail_next_create_window(std::string message) = 0;
  virtual void set_cursor_position(PhysicalPosition position) = 0;

  // The setup hook's error text when run() ended because of it.
  virtual std::optional<std::string> setup_error() const = 0;
  virtual std::optional<int> exit_code() const = 0;
  virtual bool running() const = 0;
};

// What a test may do to one window: read its state, make its operations
// fail, and fire what the desktop would.
class WindowTestControls {
 public:
  virtual ~WindowTestControls() = default;

  virtual WindowConfig config() const = 0;
  virtual bool visible() const = 0;
  virtual bool focused() const = 0;
  virtual bool destroyed() const = 0;
  // release_page() was called: the window stays, its page is gone.
  virtual bool page_released() const = 0;
  virtual std::optional<PhysicalPosition> position() const = 0;
  virtual LogicalSize logical_size() const = 0;
  virtual std::optional<LogicalSize> min_size() const = 0;
  virtual std::size_t handler_count() const = 0;
  virtual std::vector<std::string> evaluated_scripts() const = 0;
  virtual void set_scale(double scale) = 0;
  // Next calls of these operations fail with the message (empty: succeed).
  virtual void fail_hide(std::string message) = 0;
  virtual void fail_show(std::string message) = 0;
  virtual void fail_focus(std::string message) = 0;
  virtual void fail_outer_size(std::string message) = 0;
  // Delivers an event to the window's handlers as the shell would. A close
  // request that no handler prevents destroys the window. Gives whether the
  // close was prevented (for CloseRequested).
  virtual bool fire(WindowEvent event) = 0;
  virtual void fire_resized(std::uint32_t width, std::uint32_t height) = 0;
  virtual bool request_close() = 0;
  virtual bool minimized() const = 0;
  // How often start_dragging() began a move.
  virtual int drags() const = 0;
};

}  // namespace vx::shell::memory
