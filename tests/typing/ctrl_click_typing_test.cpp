/*
 * Exercises CtrlClickTyping from arming a text to typing it after a Ctrl+Left click, mostly inside
 * a FakeWorld whose input, time, threads and log the test controls. simulatetyping arms a text, an
 * emitted press and release start a typing thread, and run_threads lets that thread go on to type.
 * Results are read back from the typed texts, armed() and the log messages. The listener must be
 * set up before events are emitted, and what a test changes between the click and run_threads is
 * what the typing thread finds. One test uses real threads instead, to make two clicks race.
 */
#include <atomic>
#include <barrier>
#include <thread>

#include "typing_fixture.hpp"

namespace vx::typing::test {
namespace {

// These literals are the log messages themselves. Some tests compare whole message lists, so the
// double spaces, the dash and the spelling "succesfully" have to match what the typing code
// writes.
const char* kPressSeen = "main  setup_mouse_listener Ctrl+Left press detected, pending release";
const char* kFiring = "main  setup_mouse_listener Ctrl+Left release \u2014 firing autofill";
const char* kCalled = "handle_mouse_press_event called";
const char* kArmedTrue = "handle_mouse_press_event should_listen_value true";
const char* kEntered = "main  handle_mouse_press_event text entered succesfully";
const char* kExpired = "simulatetyping armed text expired";
const char* kFocusChanged = "handle_mouse_press_event focus changed, nothing typed";

// One mouse event together with the Ctrl state that holds when it arrives.
struct Step {
  MouseEvent event;
  bool ctrl;
};

// threads is the expected number of started typing threads and also of "firing" records, since the
// two must agree.
struct OrderCase {
  const char* name;
  std::vector<Step> steps;
  std::size_t threads;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class PressReleaseOrders : public ::testing::TestWithParam<OrderCase> {};

// The started threads are counted but not run here, so nothing about typing itself is checked.
TEST_P(PressReleaseOrders, StartOneTypingThreadPerCtrlLeftPressAndItsRelease) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  for (const auto& step : GetParam().steps) {
    // Ctrl has to be set before the event goes out, because the listener handles the event against
    // the state of that moment.
    w.input->set_ctrl(step.ctrl);
    w.input->emit(step.event);
  }
  EXPECT_EQ(w.started_threads(), GetParam().threads);
  EXPECT_EQ(w.count(kFiring), GetParam().threads);
}

const MouseEvent kLeftDown = press(MouseButton::Left);
const MouseEvent kLeftUp = release(MouseButton::Left);
const MouseEvent kRightDown = press(MouseButton::Right);
const MouseEvent kRightUp = release(MouseButton::Right);
const MouseEvent kMiddleDown = press(MouseButton::Middle);
const MouseEvent kWheel = {MouseEventKind::Wheel, MouseButton::Other};

// The press decides and the release fires: Ctrl may be let go in between, but pressing it just for
// the release gives 0. A pending press is a flag, not a counter, so down, down, up gives 1 thread.
// A left release uses the flag up, so down, up, up gives 1 as well, while a right release leaves
// it set.
INSTANTIATE_TEST_SUITE_P(
    Orders, PressReleaseOrders,
    ::testing::Values(
        OrderCase{"CtrlClick", {{kLeftDown, true}, {kLeftUp, true}}, 1},
        OrderCase{"CtrlLetGoBeforeRelease", {{kLeftDown, true}, {kLeftUp, false}}, 1},
        OrderCase{"ClickWithoutCtrl", {{kLeftDown, false}, {kLeftUp, false}}, 0},
        OrderCase{"CtrlOnlyAtRelease", {{kLeftDown, false}, {kLeftUp, true}}, 0},
        OrderCase{"CtrlRightClick", {{kRightDown, true}, {kRightUp, true}}, 0},
        OrderCase{
            "RightReleaseKeepsPending", {{kLeftDown, true}, {kRightUp, true}, {kLeftUp, true}}, 1},
        OrderCase{"ReleaseWithoutPress", {{kLeftUp, true}}, 0},
        OrderCase{
            "SecondReleaseFiresNothing", {{kLeftDown, true}, {kLeftUp, true}, {kLeftUp, true}}, 1},
        OrderCase{
            "TwoPressesOneRelease", {{kLeftDown, true}, {kLeftDown, true}, {kLeftUp, true}}, 1},
        OrderCase{"TwoCtrlClicks",
                  {{kLeftDown, true}, {kLeftUp, true}, {kLeftDown, true}, {kLeftUp, true}},
                  2},
        OrderCase{"MiddleAndWheel", {{kMiddleDown, true}, {kWheel, true}, {kLeftUp, true}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is compared whole: the first two messages come from the setup, which leaves exactly one
// for the middle press.
TEST(CtrlClickTyping, MiddlePressOnlyLogs) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  w.input->emit(kMiddleDown);
  EXPECT_EQ(w.messages(), (std::vector<std::string>{
                              "main  setup_mouse_listener Hooked successfully with id",
                              "Main setup_mouse_listener listener ok",
                              "main  setup_mouse_listener Middle mouse button was pressed."}));
  EXPECT_EQ(w.started_threads(), 0u);
}

// ctrl_up_after and typing_at both count from the left button's release.
struct PollCase {
  const char* name;
  std::optional<Clock::duration> ctrl_up_after;  // none: held throughout
  Clock::duration typing_at;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class CtrlReleasePoll : public ::testing::TestWithParam<PollCase> {};

// Typing starts 1 s after Ctrl is let go, or 2 s after the release when Ctrl
// stays down past the 1 s poll.
TEST_P(CtrlReleasePoll, TypingStartsAfterThePollAndOneSecond) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  typing.simulatetyping("x");
  w.input->set_ctrl(true);
  w.input->emit(kLeftDown);
  w.input->emit(kLeftUp);
  const auto released_at = w.elapsed();
  const auto up_after = GetParam().ctrl_up_after;
  // Replaces the fixed Ctrl state with one that depends on fake time, after press and release have
  // been handled with Ctrl down. At 0 ms the test 0 < 0 is false, so Ctrl is already up at the
  // first look; without a value it reads as held for good.
  w.input->set_ctrl(std::function<bool()>(
      [&w, released_at, up_after] { return !up_after || w.elapsed() - released_at < *up_after; }));
  w.run_threads();
  // The time stamp of the "called" record marks the end of the waiting.
  auto called = w.find(kCalled);
  ASSERT_TRUE(called);
  EXPECT_EQ(called->at - released_at, GetParam().typing_at);
  EXPECT_EQ(w.input->typed(), std::vector<std::string>{"x"});
}

// Expected time is the moment the poll notices Ctrl is up, plus 1000 ms. 300 ms is noticed at once
// and gives 1300, but 970 ms falls between two looks, is seen at 980 and gives 1980. At 3000 ms
// the poll has already given up after 1000 ms, hence 2000, the same as when Ctrl is never let go.
INSTANTIATE_TEST_SUITE_P(Poll, CtrlReleasePoll,
                         ::testing::Values(PollCase{"AlreadyUp", 0ms, 1000ms},
                                           PollCase{"UpAfter300ms", 300ms, 1300ms},
                                           PollCase{"UpAfter970ms", 970ms, 1980ms},
                                           PollCase{"HeldThreeSeconds", 3000ms, 2000ms},
                                           PollCase{"NeverUp", std::nullopt, 2000ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CtrlClickTyping, TypesTheArmedTextOnceAndNeverLogsIt) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  // Mixes two-, three- and four-byte UTF-8 characters with a tab and a newline; the text must
  // reach the typer unchanged.
  const std::string secret = "S3cr3t-\u00c4\u20ac\xf0\x9f\x98\x80\tline\n";
  typing.simulatetyping("first-armed");
  // A second arming replaces the first text rather than queueing behind it.
  typing.simulatetyping(secret);
  ctrl_click(w);
  w.run_threads();
  EXPECT_EQ(w.input->typed(), std::vector<std::string>{secret});
  EXPECT_FALSE(typing.armed());
  EXPECT_EQ(w.count(kEntered), 1u);
  EXPECT_EQ(w.count("main  handle_mouse_press_event Attempting to simulate typing"), 1u);
  EXPECT_EQ(w.count("main  handle_mouse_press_event  simulate typing"), 1u);

  // A second click finds nothing armed.
  ctrl_click(w);
  w.run_threads();
  EXPECT_EQ(w.input->typed().size(), 1u);
  EXPECT_EQ(w.count(kCalled), 2u);
  EXPECT_EQ(w.count(kArmedTrue), 1u);

  // The structured object is searched along with the message, as a text could leak through either.
  // The search uses the plain ASCII head of the secret: dump() escapes the tab and newline, so
  // looking for the whole secret would miss it there.
  for (const auto& l : w.logs()) {
    const std::string all = l.record.message + (l.record.object ? l.record.object->dump() : "");
    EXPECT_EQ(all.find("S3cr3t"), std::string::npos) << all;
    EXPECT_EQ(all.find("first-armed"), std::string::npos) << all;
  }
}

TEST(CtrlClickTyping, ClickWhileDisarmedLogsOnlyTheCall) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  // Drops the setup's own records, so the list below starts at the click.
  w.clear_logs();
  ctrl_click(w);
  w.run_threads();
  EXPECT_TRUE(w.input->typed().empty());
  EXPECT_EQ(w.messages(), (std::vector<std::string>{kPressSeen, kFiring, kCalled}));
}

TEST(CtrlClickTyping, FocusChangeBeforeTypingTypesNothingAndKeepsTheText) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  typing.simulatetyping("keep me");
  // Window 7 has the focus at the click and window 8 when the typing thread runs, which is the
  // mismatch that must stop the typing.
  w.input->set_focus(7);
  ctrl_click(w);
  w.input->set_focus(8);
  w.run_threads();
  EXPECT_TRUE(w.input->typed().empty());
  EXPECT_TRUE(typing.armed());
  auto warning = w.find(kFocusChanged);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->record.level, LogLevel::Warning);

  // Now the focus stays on 8 throughout, so the text kept from the first attempt is typed without
  // arming again.
  ctrl_click(w);
  w.run_threads();
  EXPECT_EQ(w.input->typed(), std::vector<std::string>{"keep me"});
}

// In typed, {""} means one typing call with an empty text, while {} means nothing was typed.
// error_text is read only when error_message is set.
struct OutcomeCase {
  const char* name;
  std::string text;
  bool available;
  std::vector<std::string> typed;
  const char* error_message;  // nullptr: success
  const char* error_text;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class TypingOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

// Whatever the typer answers, the text is gone afterwards.
TEST_P(TypingOutcomes, DisarmAfterEveryAttempt) {
  const auto& c = GetParam();
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  w.input->set_available(c.available);
  typing.simulatetyping(c.text);
  ctrl_click(w);
  w.run_threads();
  EXPECT_EQ(w.input->typed(), c.typed);
  EXPECT_FALSE(typing.armed());
  if (c.error_message) {
    auto e = w.find(c.error_message);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->record.level, LogLevel::Error);
    EXPECT_EQ(e->record.object->at("error"), c.error_text);
    EXPECT_EQ(w.count(kEntered), 0u);
  } else {
    EXPECT_EQ(w.count(kEntered), 1u);
  }
}

// The explicit length 3 keeps the null byte inside the text; built from the bare literal, the
// string would end after "a" and the case would succeed.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TypingOutcomes,
    ::testing::Values(OutcomeCase{"Plain", "abc", true, {"abc"}, nullptr, nullptr},
                      OutcomeCase{"Empty", "", true, {""}, nullptr, nullptr},
                      OutcomeCase{"Nul",
                                  std::string("a\0b", 3),
                                  true,
                                  {},
                                  "handle_mouse_press_event typing result Error",
                                  "the text contained a null byte"},
                      OutcomeCase{"NoSynthesizer",
                                  "abc",
                                  false,
                                  {},
                                  "handle_mouse_press_event keyboard synthesizer creation Error",
                                  "no X display with the XTest extension"}),
    [](const auto& info) { return std::string(info.param.name); });

// Timeline: "old" is armed at 0 s and "new" at 30 s. At 60 s the first arming's minute is over,
// yet it must not disarm the newer text. At 89 s the text is still armed, and at 90 s it expires
// with a single record.
TEST(CtrlClickTyping, ArmedTextExpiresSixtySecondsAfterItsArming) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  typing.simulatetyping("old");
  w.advance(30s);
  typing.simulatetyping("new");  // a new arming starts a new life
  w.advance(30s);
  EXPECT_TRUE(typing.armed());
  EXPECT_EQ(w.count(kExpired), 0u);
  w.advance(29s);
  EXPECT_TRUE(typing.armed());
  w.advance(1s);
  EXPECT_FALSE(typing.armed());
  EXPECT_EQ(w.count(kExpired), 1u);
  ctrl_click(w);
  w.run_threads();
  EXPECT_TRUE(w.input->typed().empty());
}

TEST(CtrlClickTyping, TypedTextDoesNotExpireLater) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  typing.simulatetyping("once");
  ctrl_click(w);
  w.run_threads();
  // 61 s goes past the 60 s life, so an expiry still counting for the typed text would show up in
  // the log.
  w.advance(61s);
  EXPECT_EQ(w.count(kExpired), 0u);
}

TEST(CtrlClickTyping, DisarmAtLogoutTypesNothing) {
  FakeWorld w;
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  typing.simulatetyping("before logout");
  typing.disarm();
  ctrl_click(w);
  w.run_threads();
  EXPECT_TRUE(w.input->typed().empty());
  // Disarming must also silence the pending expiry, not just drop the text.
  w.advance(61s);
  EXPECT_EQ(w.count(kExpired), 0u);
}

// Two typing threads that reach the check together: one types, the other
// finds nothing armed.
TEST(CtrlClickTyping, TwoQuickClicksTypeOnce) {
  // Real threads need an environment of their own: sleeps return at once so both reach the check
  // close together, and run_after discards its callback so no expiry can disarm a round. No
  // listener is set up, since the handler is called directly.
  auto input = std::make_shared<input::MemoryInput>();
  TypingEnv env;
  env.input = input;
  env.now = [] { return Clock::now(); };
  env.sleep_for = [](std::chrono::milliseconds) {};
  env.start_thread = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  env.run_after = [](std::chrono::milliseconds, std::function<void()>) {};
  CtrlClickTyping typing(env);
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    typing.simulatetyping("r" + std::to_string(round));
    // The barrier holds each thread until both have arrived, which makes them overlap far more
    // often than starting them one after the other would.
    std::barrier start(2);
    auto click = [&] {
      start.arrive_and_wait();
      typing.handle_mouse_press_event(input->focused_window());
    };
    std::thread a(click), b(click);
    a.join();
    b.join();
    // Each round may add exactly one typed text: 1 after round 0, 200 after round 199. Two would
    // mean both threads took the armed text, none that it was lost.
    ASSERT_EQ(input->typed().size(), static_cast<std::size_t>(round + 1)) << "round " << round;
  }
}

struct ListenCase {
  const char* name;
  std::optional<input::ListenError> error;
  const char* text;
};

void PrintTo(const ListenCase& c, std::ostream* os) { *os << c.name; }

class ListenerRegistration : public ::testing::TestWithParam<ListenCase> {};

// The listen error has to be in place before setup_mouse_listener, which is where registration is
// tried.
TEST_P(ListenerRegistration, ReportsTheOutcomeOnce) {
  FakeWorld w;
  w.input->set_listen_error(GetParam().error);
  CtrlClickTyping typing(w.env());
  typing.setup_mouse_listener();
  if (!GetParam().error) {
    EXPECT_EQ(w.find("main  setup_mouse_listener Hooked successfully with id")->record.object,
              nlohmann::json::object({{"id", 1}}));
    return;
  }
  // Comparing the whole list proves that a failed registration writes this one record and no
  // success message.
  EXPECT_EQ(w.messages(), std::vector<std::string>{"Main setup_mouse_listener listener Error"});
  EXPECT_EQ(w.logs()[0].record.object, nlohmann::json::object({{"error", GetParam().text}}));
  // Without a registered listener the click reaches nobody, so no typing thread starts.
  ctrl_click(w);
  EXPECT_EQ(w.started_threads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Registration, ListenerRegistration,
    ::testing::Values(
        ListenCase{"Ok", std::nullopt, nullptr},
        ListenCase{"Refused", input::ListenError::PermissionDenied,
                   "Permission Denied. Hooking may require superuser privileges on some systems."},
        ListenCase{"NoDisplay", input::ListenError::Unknown, "An unknown error occurred."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::typing::test
