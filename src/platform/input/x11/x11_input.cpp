// X11 input: XInput2 raw button events selected on the root window for all
// master devices (they arrive for every click, synthetic XTest ones too), the
// core keymap for Ctrl, XGetInputFocus for the focused window, and an XTest
// typer that binds each character's keysym on a spare keycode.
// Our headers first: Xlib defines macros such as ButtonPress and Success.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/input/input.hpp"
#include "platform/input/x11/utf8_code_points.hpp"

namespace vx::input {
namespace {

// Xlib's default error handler ends the process; a failed request here only
// fails the operation that made it.
std::atomic<int> g_last_x_error{0};
// Keeps only the latest error code. Xlib reports errors late, so callers zero the variable, send
// their requests, call XSync and only then read it.
int record_x_error(Display*, XErrorEvent* e) {
  g_last_x_error = e->error_code;
  return 0;
}

// The constructor calls this before it opens a display, because XInitThreads has to precede other
// Xlib use. The handler is process-wide, so once is enough.
void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(record_x_error);
  });
}

// Printable Latin-1 characters have keysyms equal to their code points, so U+00E9 gives 0xE9.
// Other characters use the Unicode keysym range: U+20AC gives 0x010020AC.
KeySym keysym_for(char32_t cp) {
  if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) return static_cast<KeySym>(cp);
  return static_cast<KeySym>(0x01000000u | cp);
}

// Slept after each character with the query mutex held, so 100 characters take at least a second,
// during which ctrl_held() and focused_window() wait.
constexpr auto kCharacterPause = std::chrono::milliseconds(10);
// Lets clients take in the new mapping before the key that uses it.
constexpr auto kMappingPause = std::chrono::milliseconds(4);

// Works over two display connections. Queries and typing share query_ under mutex_; listen() opens
// a second one that belongs to the listener thread, so its blocking wait does not hold up the
// queries.
class X11Input : public InputPlatform {
 public:
  X11Input() {
    install_error_handler();
    // Stays null when no display answers; the methods that use it check for that under the lock.
    query_ = XOpenDisplay(nullptr);
  }

  ~X11Input() override {
    if (listener_.joinable()) {
      // The flag stops a thread that is busy with events; the byte written next wakes one blocked
      // in poll, which waits without a timeout. The flag goes first so that the woken thread sees
      // it.
      listening_->stop = true;
      char c = 0;
      (void)!write(listening_->wake_write, &c, 1);
      // The last owner may let go from inside the listener's own callback;
      // the thread then ends by itself, touching only its own state.
      if (listener_.get_id() == std::this_thread::get_id()) {
        listener_.detach();
      } else {
        listener_.join();
      }
      close(listening_->wake_write);
    }
    if (query_) XCloseDisplay(query_);
  }

  bool available() override {
    std::lock_guard lock(mutex_);
    if (!query_) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(query_, &event, &error, &major, &minor)) return false;
    int opcode = 0;
    return XQueryExtension(query_, "XInputExtension", &opcode, &event, &error);
  }

  Result<int, ListenError> listen(std::function<void(const MouseEvent&)> callback) override {
    // One listener per object: a second call is refused while the thread is joinable.
    if (listener_.joinable()) return err(ListenError::Unknown);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return err(ListenError::Unknown);
    int opcode = 0, event = 0, error = 0;
    // 2.1 or later: raw events keep coming while another client holds a grab
    // (a press starts an implicit grab in the window under the pointer).
    int major = 2, minor = 2;
    // XIQueryVersion writes the version the server supports back into major and minor, so a 2.0
    // server leaves minor at 0 and is refused.
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success || (major == 2 && minor < 1)) {
      XCloseDisplay(d);
      return err(ListenError::Unknown);
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    g_last_x_error = 0;
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // XISelectEvents only queues the request. The round trip makes the server's error, if there is
    // one, arrive before the check below.
    XSync(d, False);
    if (g_last_x_error != 0) {
      XCloseDisplay(d);
      return err(g_last_x_error == BadAccess ? ListenError::PermissionDenied
                                             : ListenError::Unknown);
    }
    int wake[2];
    if (pipe(wake) != 0) {
      XCloseDisplay(d);
      return err(ListenError::Unknown);
    }
    // Shared with the thread, so the state outlives this object when the destructor has to detach.
    listening_ = std::make_shared<Listening>();
    listening_->wake_write = wake[1];
    // From here the thread owns the connection and the pipe's read end and closes both when its
    // loop ends. The write end stays with this object.
    listener_ =
        std::thread([state = listening_, d, opcode, read_end = wake[0], cb = std::move(callback)] {
          run_listener(*state, d, opcode, read_end, cb);
          close(read_end);
          XCloseDisplay(d);
        });
    return 1;
  }

  bool ctrl_held() override {
    std::lock_guard lock(mutex_);
    if (!query_) return false;
    // One bit per keycode, 256 in all: keycode 37 is bit 5 of byte 4.
    char keys[32] = {};
    XQueryKeymap(query_, keys);
    for (KeySym sym : {XK_Control_L, XK_Control_R}) {
      KeyCode code = XKeysymToKeycode(query_, sym);
      if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
  }

  std::optional<WindowId> focused_window() override {
    std::lock_guard lock(mutex_);
    if (!query_) return std::nullopt;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(query_, &focus, &revert);
    if (focus == None) return std::nullopt;
    return static_cast<WindowId>(focus);
  }

  Result<Unit, std::string> type_text(std::string_view utf8) override {
    // The whole text is decoded and checked before the first request, so invalid UTF-8 or a NUL
    // types nothing.
    auto decoded = decode_utf8(utf8);
    if (!decoded) return err(std::move(decoded).error());
    const std::u32string& text = *decoded;
    if (text.find(U'\0') != std::u32string::npos) return err(std::string(kNulRefused));
    if (text.empty()) return Unit{};
    std::lock_guard lock(mutex_);
    if (!query_) return err(std::string("no X display"));
    Display* d = query_;
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    int per_code = 0;
    KeySym* map =
        XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (!map) return err(std::string("the keyboard mapping could not be read"));
    int spare = 0;
    // Searches from the highest keycode down for one with no keysym in any column. The map has
    // per_code entries for each keycode, so with min_code 8 and per_code 7, keycode 10 starts at
    // entry 14.
    for (int code = max_code; code >= min_code && spare == 0; --code) {
      bool empty = true;
      for (int i = 0; i < per_code; ++i) {
        if (map[(code - min_code) * per_code + i] != NoSymbol) empty = false;
      }
      if (empty) spare = code;
    }
    XFree(map);
    if (spare == 0) return err(std::string("no spare keycode to type with"));
    const KeyCode tab = XKeysymToKeycode(d, XK_Tab);
    const KeyCode ret = XKeysymToKeycode(d, XK_Return);

    g_last_x_error = 0;
    for (char32_t cp : text) {
      KeyCode code = 0;
      if (cp == U'\t' || cp == U'\n') {
        code = cp == U'\t' ? tab : ret;
        if (code == 0) break;
      } else {
        // The same keysym fills the plain and the Shift column, so a held Shift does not change
        // the character.
        KeySym both[2] = {keysym_for(cp), keysym_for(cp)};
        XChangeKeyboardMapping(d, spare, 2, both, 1);
        XSync(d, False);
        std::this_thread::sleep_for(kMappingPause);
        code = static_cast<KeyCode>(spare);
      }
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
      XSync(d, False);
      std::this_thread::sleep_for(kCharacterPause);
    }
    // Empties the spare keycode again, so that it has no leftover character and the next call can
    // find it free.
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(d, spare, 2, none, 1);
    XSync(d, False);
    // Checked once at the end: an error does not stop the loop, so part of the text may already
    // have been typed when this fails.
    if (g_last_x_error != 0) return err(std::string("the X server refused a typing request"));
    return Unit{};
  }

 private:
  // What the listener thread shares with its owner.
  struct Listening {
    // Atomic because the owner's thread sets it while the listener reads it.
    std::atomic<bool> stop{false};
    int wake_write = -1;
  };

  // Static and limited to its arguments, because it may still be running after the X11Input object
  // is gone.
  static void run_listener(Listening& state, Display* d, int opcode, int wake_read,
                           const std::function<void(const MouseEvent&)>& cb) {
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_read, POLLIN, 0}};
    while (!state.stop) {
      // Drains Xlib's own queue before polling: events already read from the socket would not make
      // poll return.
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        XGenericEventCookie* cookie = &ev.xcookie;
        // Only XInput events whose data could be fetched go on. From there each path must free the
        // data once.
        if (cookie->type != GenericEvent || cookie->extension != opcode ||
            !XGetEventData(d, cookie))
          continue;
        if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
          const auto* raw = static_cast<XIRawEvent*>(cookie->data);
          MouseEvent me;
          const bool press = cookie->evtype == XI_RawButtonPress;
          switch (raw->detail) {
            case 1:
              me.button = MouseButton::Left;
              break;
            case 2:
              me.button = MouseButton::Middle;
              break;
            case 3:
              me.button = MouseButton::Right;
              break;
            default:
              me.button = MouseButton::Other;
              break;
          }
          // Buttons 4 to 7 are the wheel.
          if (raw->detail >= 4 && raw->detail <= 7) {
            me.kind = MouseEventKind::Wheel;
          } else {
            me.kind = press ? MouseEventKind::Press : MouseEventKind::Release;
          }
          XFreeEventData(d, cookie);
          // The event data is already freed here; me holds copies. A wheel step arrives as a press
          // and a release, and only the press is passed on, so one step gives one event.
          if (me.kind != MouseEventKind::Wheel || press) cb(me);
          continue;
        }
        XFreeEventData(d, cookie);
      }
      // The callback may have released the last owner and so set the flag; look again before
      // blocking.
      if (state.stop) break;
      if (poll(fds, 2, -1) < 0) break;
      if (fds[1].revents) break;
    }
  }

  // Held for each use of query_ outside the constructor and destructor.
  std::mutex mutex_;
  Display* query_ = nullptr;  // queries and typing
  std::thread listener_;      // its own display connection
  std::shared_ptr<Listening> listening_;
};

}  // namespace

std::shared_ptr<InputPlatform> make_x11_input() { return std::make_shared<X11Input>(); }

}  // namespace vx::input
