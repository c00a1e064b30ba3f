// End to end on a private Xvfb: XTest clicks from xdotool reach the XInput2
// listener, and the XTest typer types into a GTK text view.
#include <gtest/gtest.h>

#include <future>

#include <thread>

#include "typing/ctrl_click_typing.hpp"
#include "x11_session.hpp"

namespace vx::typing::test {
namespace {

using namespace std::chrono_literals;

bool in_ci() { return std::getenv("CI") != nullptr; }

// FAIL and GTEST_SKIP both return from the function they stand in, so this macro must be used
// directly in a void function such as SetUp; inside a helper it would leave just the helper. The
// do/while (0) makes it a single statement.
#define REQUIRE_OR_SKIP(cond, what)                 \
  do {                                              \
    if (!(cond)) {                                  \
      if (in_ci()) FAIL() << what << " is missing"; \
      GTEST_SKIP() << what << " is missing";        \
    }                                               \
  } while (0)

// One display serves a whole suite, while every test starts its own target process. SetUp leaves
// that target running with its READY line already read, so the helpers below start with whatever
// it reports next.
class X11Typing : public ::testing::Test {
 protected:
  // gtest calls this pair once per suite, and X11NothingTyped is a suite of its own that inherits
  // them. The display is therefore made anew for it, and the pointer is cleared in between.
  static void SetUpTestSuite() { display_ = new XvfbDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    REQUIRE_OR_SKIP(display_ && display_->ready(), "Xvfb");
    REQUIRE_OR_SKIP(std::system("command -v xdotool >/dev/null") == 0, "xdotool");
    target_.emplace(std::vector<std::string>{VX_TYPING_TARGET}, true);
    ASSERT_TRUE(target_->started());
    auto ready = target_->read_line(10000);
    ASSERT_EQ(ready, std::optional<std::string>("READY"));
  }

  // The target's text once it has stopped changing for `quiet`.
  std::string settled_text(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    // Each line that arrives restarts the quiet wait, and one silent read ends the loop. The limit
    // is checked between reads, so with 2500 ms and 4 s a read begun just before the limit can
    // still run its full 2500 ms.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto line = target_->read_line(static_cast<int>(quiet.count()));
      if (!line) break;
      if (line->rfind("TEXT ", 0) == 0) text_hex_ = line->substr(5);
    }
    // With no new report this is the text from earlier reads, including those of wait_for_text, so
    // a caller can check that nothing was added.
    return text_hex_;
  }

  std::string wait_for_text(const std::string& hex, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Reading in slices of 200 ms lets the limit be checked while the target is silent. The last
    // text seen is returned on a timeout too, so the caller's comparison shows how far the typing
    // got.
    while (text_hex_ != hex && std::chrono::steady_clock::now() < until) {
      auto line = target_->read_line(200);
      if (line && line->rfind("TEXT ", 0) == 0) text_hex_ = line->substr(5);
    }
    return text_hex_;
  }

  static void click(bool with_ctrl) {
    // Key down, click and key up go in one command, so Ctrl spans the whole click and is up again
    // when system() returns. A failed ASSERT here leaves click() but not the test that called it.
    const std::string cmd = with_ctrl ? "xdotool mousemove 200 150 keydown ctrl click 1 keyup ctrl"
                                      : "xdotool mousemove 200 150 click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  static XvfbDisplay* display_;
  std::optional<ChildProcess> target_;
  // Hex digits after the last "TEXT " line, empty until one arrives. Comparing with "" therefore
  // passes both when there was no report and when the reported text was empty.
  std::string text_hex_;
};

XvfbDisplay* X11Typing::display_ = nullptr;

TEST_F(X11Typing, LayerSeesCtrlAndFocus) {
  auto x11 = input::make_x11_input();
  ASSERT_TRUE(x11->available());
  EXPECT_FALSE(x11->ctrl_held());
  ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
  EXPECT_TRUE(x11->ctrl_held());
  ASSERT_EQ(std::system("xdotool keyup ctrl"), 0);
  EXPECT_FALSE(x11->ctrl_held());
  EXPECT_TRUE(x11->focused_window().has_value());
}

TEST_F(X11Typing, CtrlClickTypesTheArmedTextExactlyOnce) {
  CtrlClickTyping typing(system_typing_env(input::make_x11_input()));
  typing.setup_mouse_listener();
  std::this_thread::sleep_for(200ms);  // the listener selects its events
  // Covers a tab, a line break and characters of two, three and four UTF-8 bytes. In hex the line
  // break is 0a, so it cannot split the target's one-line report.
  const std::string text = "Ab1\tx\ny \u00c4\u20ac\xf0\x9f\x98\x80!";
  typing.simulatetyping(text);
  click(true);
  EXPECT_EQ(wait_for_text(hex_of(text), 8s), hex_of(text));
  EXPECT_FALSE(typing.armed());
  // A second Ctrl+click and a plain click type nothing more.
  click(true);
  click(false);
  EXPECT_EQ(settled_text(2500ms, 4s), hex_of(text));
}

struct NothingCase {
  const char* name;
  std::string text;
  bool ctrl;
  bool disarm_first;
  bool armed_after;
};

// gtest finds this overload by argument lookup and prints the case name instead of a dump of the
// struct's bytes.
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class X11NothingTyped : public X11Typing, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(X11NothingTyped, LeavesTheViewEmpty) {
  const auto& c = GetParam();
  CtrlClickTyping typing(system_typing_env(input::make_x11_input()));
  typing.setup_mouse_listener();
  std::this_thread::sleep_for(200ms);
  typing.simulatetyping(c.text);
  if (c.disarm_first) typing.disarm();
  click(c.ctrl);
  EXPECT_EQ(settled_text(2500ms, 4s), "");
  EXPECT_EQ(typing.armed(), c.armed_after);
}

// The Nul case passes the length 4 because the literal would otherwise end at its NUL and give
// "ab". Only the click without Ctrl leaves the text armed; the other two end disarmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, X11NothingTyped,
    ::testing::Values(NothingCase{"ClickWithoutCtrl", "abc", false, false, true},
                      NothingCase{"AfterLogout", "abc", true, true, false},
                      NothingCase{"Nul", std::string("ab\0c", 4), true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Another window takes the focus between the release and the typing.
TEST_F(X11Typing, FocusChangeBeforeTypingTypesNothingAndKeepsTheText) {
  // The typing thread's wait before it types ends only once the other window
  // has the focus, however long that window takes to start.
  auto env = system_typing_env(input::make_x11_input());
  std::promise<void> focus_moved;
  // A shared_future can be copied, which the lambda needs to fit into a std::function; a plain
  // future can only be moved.
  std::shared_future<void> moved = focus_moved.get_future().share();
  // The capture copies the real sleep before the assignment replaces it, so waits of other lengths
  // still take their time.
  env.sleep_for = [moved, real = env.sleep_for](std::chrono::milliseconds d) {
    if (d == std::chrono::duration_cast<std::chrono::milliseconds>(kTypingDelay)) {
      // The bound ends the wait even if the promise is not set.
      moved.wait_for(60s);
    } else {
      real(d);
    }
  };
  CtrlClickTyping typing(std::move(env));
  typing.setup_mouse_listener();
  std::this_thread::sleep_for(200ms);
  typing.simulatetyping("stay armed");
  click(true);
  ChildProcess other(std::vector<std::string>{VX_TYPING_TARGET}, true);
  const auto ready = other.read_line(30000);
  // Set before the ASSERT, whose early return would otherwise leave the typing thread in its wait.
  focus_moved.set_value();
  ASSERT_EQ(ready, std::optional<std::string>("READY"));
  EXPECT_EQ(settled_text(2500ms, 4s), "");
  std::string other_text;
  // Drains the second window's reports until 200 ms pass in silence, since the text must not land
  // there either.
  while (auto line = other.read_line(200)) {
    if (line->rfind("TEXT ", 0) == 0) other_text = line->substr(5);
  }
  EXPECT_EQ(other_text, "");
  EXPECT_TRUE(typing.armed());
}

TEST(X11TypingWithoutDisplay, RegistrationFailsAndNothingIsAvailable) {
  const char* saved = std::getenv("DISPLAY");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  setenv("DISPLAY", ":9999", 1);
  auto x11 = input::make_x11_input();
  EXPECT_FALSE(x11->available());
  auto id = x11->listen([](const input::MouseEvent&) {});
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error(), input::ListenError::Unknown);
  EXPECT_FALSE(x11->type_text("x"));
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
}  // namespace vx::typing::test
