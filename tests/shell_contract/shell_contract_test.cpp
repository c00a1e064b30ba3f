// What every shell must do alike, so that the layers above, tested on the
// in-memory shell, behave the same on the Linux one: the refusals and their
// texts, a page's event going back out to every page, windows kept inside
// their monitor's work area, and the exit code of a failed set-up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/shell/work_area.hpp"
#include "shell_contract/shell_drivers.hpp"
#include "support/missing_component.hpp"
#include "support/shell_runs.hpp"

namespace vx::shell {
// Frames read as "WxH+X+Y" in failures.
void PrintTo(const PhysicalRect& r, std::ostream* os) {
  *os << r.size.width << "x" << r.size.height << "+" << r.position.x << "+" << r.position.y;
}
}  // namespace vx::shell

namespace vx::shell::contract {
namespace {

using test_runs::page_window;

// Runs every test once per shell. `Shell` supplies missing(), driver() and kName; the tests
// themselves speak only to the App interface and the driver. Each test gets a fresh app that is
// not running yet, so listeners and a set-up hook can be put on it before run().
template <class Shell>
class ShellContract : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked before a driver or an app is built, since a shell that lacks a component may be unable
    // to make either.
    if (auto missing = Shell::missing()) VX_MISSING_COMPONENT(*missing);
    shell_ = Shell::driver();
    app_ = shell_->make();
  }

  // Runs the shell as the program does, with `body` on a worker thread.
  void run(std::function<void(App&)> body) {
    // A failed ASSERT inside `body` leaves only the body. The run still ends and the test goes on
    // after this call, so checks placed there are reached in that case too.
    EXPECT_EQ(test_runs::run_with(*app_, std::move(body), "test_shell_contract"), 0);
  }

  // Declared before app_, so the fixture lets go of the app first and the driver is still there at
  // that moment.
  std::unique_ptr<ShellDriver> shell_;
  AppPtr app_;
};

// Puts the shell's name into the test names; without it the typed tests would be told apart only
// by their index.
class ShellNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

using Shells = ::testing::Types<MemoryShell, LinuxShell>;
TYPED_TEST_SUITE(ShellContract, Shells, ShellNames);

TYPED_TEST(ShellContract, WindowLabelsAreUniqueAndNotEmpty) {
  this->run([&](App& app) {
    ASSERT_TRUE(app.create_window(page_window("main", "index.html")));
    struct Case {
      const char* label;
      std::string refusal;
    };
    const Case cases[] = {
        {"main", "a window with label `main` already exists"},
        {"", "window label is empty"},
    };
    for (const auto& c : cases) {
      auto again = app.create_window(page_window(c.label, "index.html"));
      ASSERT_FALSE(again) << c.label;
      EXPECT_EQ(again.error().message, c.refusal);
    }
    // The two refused calls must leave the list of windows as it was.
    EXPECT_EQ(app.windows().size(), 1u);
    // A label is free again once its window is gone.
    ASSERT_TRUE(app.get_window("main")->destroy());
    EXPECT_TRUE(app.create_window(page_window("main", "index.html")));
  });
}

TYPED_TEST(ShellContract, EventsToPagesRefuseBadNamesAndPayloadsInOneText) {
  const std::string bad_name =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const std::string bad_text = "event payload is not valid UTF-8";
  struct Case {
    std::string event, payload;
    std::optional<std::string> refusal;
  };
  // The good payload holds a complete three-byte character. The bad ones hold bytes that never
  // occur in UTF-8, a character cut after two of its three bytes, and an encoded surrogate. A NUL
  // is refused with the same text although UTF-8 permits it; its string needs the explicit length
  // 12, or it would end at the NUL.
  const std::vector<Case> cases = {
      {"a-b/c:d_E9", "{\"ok\":\"\xe2\x9c\x93\"}", std::nullopt},
      {"db-event", "", std::nullopt},
      {"has blank", "{}", bad_name},
      {"", "{}", bad_name},
      {"dot.ted", "{}", bad_name},
      {"\xc3\xbcmlaut", "{}", bad_name},
      {"db-event", "\xff\xfe", bad_text},
      {"db-event", "cut \xe2\x9c", bad_text},
      {"db-event", "\xed\xa0\x80 surrogate", bad_text},
      {"db-event", std::string("nul \0 inside", 12), bad_text},
  };
  this->run([&](App& app) {
    ASSERT_TRUE(this->shell_->open_page(app, "main", "index.html"));
    for (const auto& c : cases) {
      // Sending to one page and sending to all must check alike, so each case goes through both
      // calls.
      for (bool to_one : {false, true}) {
        auto r = to_one ? app.emit_to("main", c.event, c.payload) : app.emit(c.event, c.payload);
        if (!c.refusal) {
          EXPECT_TRUE(r) << c.event << (r ? "" : r.error().message);
        } else {
          ASSERT_FALSE(r) << c.event << " " << c.payload;
          EXPECT_EQ(r.error().message, *c.refusal) << c.event << " " << c.payload;
        }
      }
    }
  });
}

TYPED_TEST(ShellContract, APageEventReachesNativeListenersAndComesBackToEveryPage) {
  // Guards `native`: the listener may run on another thread than the body or the checks at the
  // end.
  std::mutex m;
  std::vector<std::string> native;
  this->app_->listen("app-close", [&](const std::string& payload, const std::string& from) {
    std::lock_guard lock(m);
    native.push_back(from + ":" + payload);
  });
  this->run([&](App& app) {
    auto& shell = *this->shell_;
    ASSERT_TRUE(shell.open_page(app, "main", "index.html"));
    ASSERT_TRUE(shell.open_page(app, "utilitybutton", "utilityButton.html"));
    // Both pages must listen before the event is sent, or a real page would miss it. The sender
    // listens as well, because its own event has to come back to it.
    shell.page_listens(app, "main", "app-close");
    shell.page_listens(app, "utilitybutton", "app-close");

    // Quotes, a backslash, a closing script tag and a line separator can each break a script or a
    // page when pasted in raw. The payload must arrive byte for byte.
    const std::string payload = "{\"q\":\"a\\\"b\"}</script>\xe2\x80\xa8";
    EXPECT_EQ(shell.page_emits(app, "utilitybutton", "app-close", payload),
              (PageAnswer{true, nullptr}));
    EXPECT_EQ(shell.page_heard(app, "main", "app-close", 1), std::vector<std::string>{payload});
    EXPECT_EQ(shell.page_heard(app, "utilitybutton", "app-close", 1),
              std::vector<std::string>{payload});

    // A page gets this short text for a bad name, not the long sentence that app.emit() gives to
    // native callers.
    EXPECT_EQ(shell.page_emits(app, "main", "bad name", ""),
              (PageAnswer{false, "invalid event name"}));
  });
  std::lock_guard lock(m);
  // One entry although two pages heard the event: the native listener is called once for each
  // emit, with the label of the sending page.
  EXPECT_EQ(native, std::vector<std::string>{
                        "utilitybutton:" + std::string("{\"q\":\"a\\\"b\"}</script>\xe2\x80\xa8")});
}

// A handler that holds its window weakly (as the program's close handlers
// do) keeps working after the creator lets go of the handle.
TYPED_TEST(ShellContract, AWindowKeepsOneHandleWhileItLives) {
  this->run([&](App& app) {
    std::weak_ptr<Window> weak;
    {
      auto made = app.create_window(page_window("main", "index.html"));
      ASSERT_TRUE(made);
      // Only a weak pointer goes into the handler. A shared one would let the window own itself
      // through its handler and never be freed.
      weak = *made;
      (*made)->on_event([weak](const WindowEvent& ev) {
        if (ev.kind != WindowEvent::Kind::CloseRequested) return;
        if (auto w = weak.lock()) {
          (void)w->hide();
          ev.prevent_close();
        }
      });
    }
    // `made` is gone by now, so the window lives only if the shell itself holds it. The next check
    // adds that the shell gives out this same object.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(app.get_window("main"), weak.lock());
    // close() succeeds even though the handler prevents the closing; the window stays, hidden.
    ASSERT_TRUE(app.get_window("main")->close());
    ASSERT_NE(app.get_window("main"), nullptr);
    EXPECT_FALSE(*app.get_window("main")->is_visible());
    // close() would be prevented again, so the window is ended with destroy(), which the handler
    // does not stop.
    ASSERT_TRUE(app.get_window("main")->destroy());
  });
}

TYPED_TEST(ShellContract, WindowStateAnswersThePagesQueriesAlike) {
  std::mutex m;
  std::vector<std::string> native;
  // Registered before the run starts, so the page's event sent later finds its listener.
  this->app_->listen("note", [&](const std::string& payload, const std::string& from) {
    std::lock_guard lock(m);
    native.push_back(from + ":" + payload);
  });
  this->run([&](App& app) {
    WindowConfig c = page_window("utilitybutton", "utilityButton.html");
    c.title = "Button";
    c.decorations = false;
    c.resizable = false;
    c.always_on_top = true;
    c.maximizable = false;
    auto w = this->shell_->open_page(app, "utilitybutton", "utilityButton.html");
    ASSERT_TRUE(w);
    // The label is free again only after this. The window made from `c` must then show the flags
    // of `c` and nothing left over from the first window.
    ASSERT_TRUE((*w)->destroy());
    auto made = app.create_window(c);
    ASSERT_TRUE(made);
    Window& win = **made;
    auto flags = win.flags();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->title, "Button");
    EXPECT_FALSE(flags->decorated);
    EXPECT_FALSE(flags->resizable);
    EXPECT_TRUE(flags->always_on_top);
    EXPECT_FALSE(flags->maximizable);
    // `c` says nothing of minimizable and closable, so these two check the defaults.
    EXPECT_TRUE(flags->minimizable);
    EXPECT_TRUE(flags->closable);
    EXPECT_FALSE(flags->fullscreen);
    EXPECT_TRUE(flags->theme == "light" || flags->theme == "dark") << flags->theme;

    // Minimizing is refused with an error while the flag is off, and works once it is on again.
    ASSERT_TRUE(win.set_minimizable(false));
    EXPECT_FALSE(win.flags()->minimizable);
    auto refused = win.minimize();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kNotMinimizableText);
    ASSERT_TRUE(win.set_minimizable(true));
    EXPECT_TRUE(win.minimize());
    EXPECT_TRUE(win.inner_position());
    EXPECT_TRUE(app.cursor_position());
    EXPECT_FALSE(app.shell_version().empty());

    EXPECT_TRUE(app.emit_from_page("utilitybutton", "note", "hi"));
    auto bad = app.emit_from_page("utilitybutton", "bad name", "");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, kInvalidEventNameText);
    // The listener may be called some time after emit_from_page() returns. Wait up to 100 times 20
    // ms, about 2 seconds, before the window is destroyed. The lock is let go before each sleep so
    // that the listener can get in.
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard lock(m);
        if (!native.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(win.destroy());
    // A destroyed window answers with an error, not with the flags it had last.
    auto gone = win.flags();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "window not found");
  });
  std::lock_guard lock(m);
  EXPECT_EQ(native, std::vector<std::string>{"utilitybutton:hi"});
}

// Waits until the window's outer frame is the one wanted (a real window
// manager and X server take their time); gives the last one seen.
PhysicalRect settled_frame(Window& w, const PhysicalRect& wanted) {
  PhysicalRect seen;
  // Gives up after 150 rounds of 20 ms, about 3 seconds. Running out of time is no error here: the
  // caller compares the returned frame and so reports what was really there. If position and size
  // were never both readable, that is an empty frame.
  for (int i = 0; i < 150; ++i) {
    auto p = w.outer_position();
    auto s = w.outer_size();
    if (p && s) {
      seen = {*p, *s};
      if (seen == wanted) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return seen;
}

TYPED_TEST(ShellContract, WindowsKeepInsideTheWorkAreaOfTheirMonitor) {
  this->run([&](App& app) {
    auto primary = app.primary_monitor();
    // Two checks in one: the query must succeed, and it must have found a monitor.
    ASSERT_TRUE(primary && *primary);
    const PhysicalRect area = work_area_of(**primary);
    // The cases below need room for a 400x300 window plus their offsets. In a smaller area the
    // first one would be moved too, and its expected position would be wrong.
    ASSERT_GT(area.size.width, 500u);
    ASSERT_GT(area.size.height, 400u);
    const auto right = area.position.x + static_cast<std::int32_t>(area.size.width);
    const auto bottom = area.position.y + static_cast<std::int32_t>(area.size.height);

    // Larger than the area, and asking not to be made smaller than that:
    // the minimum gives way, and the window moves in from its position.
    WindowConfig c = page_window("main", "index.html");
    // Without decorations the outer frame is the same as the inner size, so the sizes set here can
    // be compared with outer_size().
    c.decorations = false;
    // On a 1280x800 area at 0,0 this asks for 1580x1000 at 100,50 and must end as 1280x800 at 0,0.
    c.width = area.size.width + 300.0;
    c.height = area.size.height + 200.0;
    c.min_width = c.width;
    c.min_height = c.height;
    c.x = area.position.x + 100.0;
    c.y = area.position.y + 50.0;
    auto made = app.create_window(c);
    ASSERT_TRUE(made);
    Window& w = **made;
    EXPECT_EQ(settled_frame(w, area), area);

    // The minimum is lifted first, since it would keep the window from shrinking to 400x300.
    ASSERT_TRUE(w.set_min_size(std::nullopt));
    ASSERT_TRUE(w.set_size({400, 300}));
    // The moves below are measured against the new size: wait until the
    // server has given it, however slowly a loaded machine answers.
    for (int i = 0; i < 250; ++i) {
      auto s = w.inner_size();
      if (s && *s == PhysicalSize{400, 300}) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    struct Case {
      PhysicalPosition asked;
      PhysicalPosition got;
    };
    // On a 1280x800 area at 0,0: 10,20 stays; -500,1700 becomes 0,500, as 800 - 300 = 500;
    // 1180,-40 becomes 880,0, as 1280 - 400 = 880.
    const Case cases[] = {
        {{area.position.x + 10, area.position.y + 20}, {area.position.x + 10, area.position.y + 20}},
        {{area.position.x - 500, bottom + 900}, {area.position.x, bottom - 300}},
        {{right - 100, area.position.y - 40}, {right - 400, area.position.y}},
    };
    for (const auto& k : cases) {
      ASSERT_TRUE(w.set_position(k.asked));
      EXPECT_EQ(settled_frame(w, {k.got, {400, 300}}), (PhysicalRect{k.got, {400, 300}}))
          << k.asked.x << "," << k.asked.y;
    }
    // A page asking for more than the area gets the area's width, and the
    // window moves in from the right edge it would cross.
    ASSERT_TRUE(w.set_size({area.size.width + 1000.0, 300}));
    const PhysicalRect widest{area.position, {area.size.width, 300}};
    EXPECT_EQ(settled_frame(w, widest), widest);
  });
}

TYPED_TEST(ShellContract, AFailingSetupEndsTheRunWith101AndSaysWhy) {
  this->app_->set_setup_hook(
      []() -> vx::Result<vx::Unit, std::string> { return vx::err(std::string("no pool")); });
  ::testing::internal::CaptureStderr();
  // Calls the app directly because the fixture's run() expects exit code 0. The capture must
  // already be on, as the message is written during this call.
  int code = this->app_->run({"test_shell_contract"});
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_NE(said.find("Failed to setup app: no pool\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace vx::shell::contract
