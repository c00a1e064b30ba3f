// The shell on a real display: pages from the asset store, the command
// bridge, page events and window events. Needs DISPLAY (CI wraps the run in
// xvfb-run + dbus-run-session); skipped without one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/shell/linux/linux_app.hpp"
#include "support/missing_component.hpp"
#include "support/page_scripts.hpp"
#include "support/shell_runs.hpp"
#include "support/standin_assets.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Each test gets its own app, built in SetUp but not yet running, so that handlers and native
// listeners can be set on app_ before run() starts the main loop. Windows are then made inside the
// body given to run().
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) VX_MISSING_COMPONENT("no display");
    LinuxAppOptions o;
    o.report = vx::shell_log_reporter();  // the shell's records, as in the program
    o.info.identifier = unique_app_id("test");
    o.single_instance = false;
    o.assets = standin_assets();
    app_ = make_linux_app(std::move(o));
  }

  // Runs the app; `body` runs on a worker thread while the main loop turns,
  // then the app exits.
  void run(std::function<void(App&)> body) {
    // A failed ASSERT in the body returns from the body alone, not from the test. Code after run()
    // must therefore cope with a body that stopped early.
    EXPECT_EQ(run_with(*app_, std::move(body), "test_shell_linux"), 0);
  }

  // Waits until the window's page has loaded (and its bridge, if any, is up).
  static bool wait_loaded(Window& w, bool app_page = true) {
    // readyState alone is not enough for an app page: the blank document a web view starts with
    // also reports 'complete'. The scheme and the data-page mark on the body show that the wanted
    // page is there. An outside page has neither, so only readyState is asked of it.
    const std::string done =
        app_page ? "return document.readyState === 'complete' && location.protocol === 'vormilex:'"
                   " && !!document.body && !!document.body.dataset.page;"
                 : "return document.readyState === 'complete';";
    return wait_until_page(w, done);
  }

  // `body` is the body of an async function: it may use await, and a value comes back, as JSON,
  // only through `return`.
  static json eval(Window& w, const std::string& body) { return eval_in_page(w, body); }

  AppPtr app_;
};

TEST_F(ShellTest, PageFromTheStoreLoadsWithItsLabelAndAssets) {
  run([](App& app) {
    auto w = app.create_window(page_window("main", "index.html"));
    // create_window gives a result that holds either an error or a pointer to the window, hence
    // `**w` for the window itself.
    ASSERT_TRUE(w) << w.error().message;
    ASSERT_TRUE(wait_loaded(**w));
    EXPECT_EQ(eval(**w, "return document.body.dataset.page;"), "index");
    EXPECT_EQ(eval(**w, "return window.__vormilex__.label;"), "main");
    EXPECT_EQ(eval(**w, "return window.__vormilex__.os;"), "linux");
    EXPECT_EQ(eval(**w, "return document.getElementById('label').textContent;"), "main");
    EXPECT_EQ(*(*w)->url(), "vormilex://localhost/index.html");
    // Assets come from the store with their types; unknown paths are 404.
    EXPECT_EQ(eval(**w,
                   "const r = await fetch('/standin.css');"
                   "return [r.status, r.headers.get('content-type')];"),
              json({200, "text/css"}));
    EXPECT_EQ(eval(**w, "const r = await fetch('/no/such/file.js'); return r.status;"), 404);
    // The first window is still open and holds the label "main", so a second one must be refused
    // rather than take its place.
    auto again = app.create_window(page_window("main", "index.html"));
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("already exists"), std::string::npos);
  });
}

TEST_F(ShellTest, InvokeReachesTheHandlerWithTheLabelAndAnswersThePromise) {
  std::mutex m;
  std::vector<std::string> seen;
  std::vector<std::thread> answerers;
  // The return value says whether the handler took the command. After true the answer comes
  // through inv.reply; after false the page's promise is rejected with "command ... not found", as
  // 'nosuch' shows below.
  app_->set_invoke_handler([&](Invocation inv) {
    // The stand-in page's own record of its showing is not part of this test.
    if (inv.command == "loggerfront") return false;
    std::lock_guard lock(m);
    seen.push_back(inv.window_label + " " + inv.command + " " + inv.args.dump());
    if (inv.command == "echo") {
      // Answered later from another thread, as command tasks do.
      answerers.emplace_back([inv]() {
        std::this_thread::sleep_for(10ms);
        inv.reply.resolve(json{{"args", inv.args}, {"from", inv.window_label}});
      });
      return true;
    }
    if (inv.command == "fail") {
      inv.reply.reject(json{{"InternalError", "it broke"}});
      return true;
    }
    // The last copy of the reply goes with inv, and the page gets "command drop did not answer"
    // instead of a promise that stays pending for good.
    if (inv.command == "drop") return true;  // reply goes away unanswered
    return false;
  });
  run([&](App& app) {
    auto w = app.create_window(page_window("utilitybutton", "utilityButton.html"));
    ASSERT_TRUE(w);
    ASSERT_TRUE(wait_loaded(**w));
    EXPECT_EQ(eval(**w, "return await window.__vormilex__.invoke('echo', {a: 1, s: 'x\"y'});"),
              json({{"args", {{"a", 1}, {"s", "x\"y"}}}, {"from", "utilitybutton"}}));
    // Turns a rejection into a plain return value that can be compared. The text 'resolved' would
    // show that the promise was fulfilled after all.
    auto rejected = [&](const std::string& call) {
      return eval(**w, "try { await " + call + "; return 'resolved'; } catch (e) { return e; }");
    };
    EXPECT_EQ(rejected("window.__vormilex__.invoke('fail')"),
              json({{"InternalError", "it broke"}}));
    EXPECT_EQ(rejected("window.__vormilex__.invoke('nosuch', {})"), "command nosuch not found");
    EXPECT_EQ(rejected("window.__vormilex__.invoke('drop', {})"), "command drop did not answer");
    // The handler resolves each echo it sees, so this error has to come from the bridge, which
    // takes only an object as arguments.
    EXPECT_EQ(rejected("window.__vormilex__.invoke('echo', [1, 2])"),
              "invalid args for command `echo`: the arguments must be an object");
    // The page cannot replace the bridge or the label it reports.
    EXPECT_EQ(eval(**w,
                   "try { window.__vormilex__ = {label: 'main'}; } catch (e) {}"
                   "return window.__vormilex__.label;"),
              "utilitybutton");
  });
  // A std::thread that is still joinable when it is destroyed ends the process, so the threads are
  // joined before answerers goes out of scope.
  for (auto& t : answerers) t.join();
  std::lock_guard lock(m);
  ASSERT_GE(seen.size(), 3u);
  // dump() writes no spaces and sorts the keys, which makes the text fit for an exact comparison.
  EXPECT_EQ(seen[0], "utilitybutton echo {\"a\":1,\"s\":\"x\\\"y\"}");
  // The page called invoke('fail') with no arguments, and the handler still sees an empty object,
  // not null.
  EXPECT_EQ(seen[1], "utilitybutton fail {}");
}

TEST_F(ShellTest, EventsReachListenersWithTheExactPayload) {
  run([](App& app) {
    auto main = app.create_window(page_window("main", "index.html"));
    auto other = app.create_window(page_window("utilitybutton", "utilityButton.html"));
    ASSERT_TRUE(main && other);
    ASSERT_TRUE(wait_loaded(**main) && wait_loaded(**other));
    // listen() is awaited so that the listener is in place before the first emit below. What
    // arrives is kept in window.__got, where later eval calls can read it.
    const char* setup =
        "window.__got = [];"
        "window.__unlisten = await window.__vormilex__.listen('db-event',"
        "  e => window.__got.push([e.event, e.payload]));"
        "return typeof window.__unlisten;";
    EXPECT_EQ(eval(**main, setup), "function");
    EXPECT_EQ(eval(**other, setup), "function");

    // Each piece would break a payload pasted unescaped into a script: quotes and backslashes
    // change a string literal, </script> ends the element, the backtick and ${ belong to template
    // literals, and U+2028 counted as a line end in older JavaScript.
    const std::string payload =
        "{\"q\":\"a\\\"b\",\"bs\":\"c\\\\d\"}</script><script>alert(1)</script>'`${x}\u2028\n";
    ASSERT_TRUE(app.emit("db-event", payload));
    ASSERT_TRUE(app.emit("other-event", "ignored"));
    ASSERT_TRUE(app.emit_to("utilitybutton", "db-event", ""));
    // Events arrive some time after emit returns, so the count is polled up to 200 times, 10 ms
    // apart: about 2 s plus the time of the evals. It is compared for equality, so one event too
    // many also fails.
    auto wait_count = [&](Window& w, int n) {
      for (int i = 0; i < 200; ++i) {
        if (eval(w, "return window.__got.length;") == n) return true;
        std::this_thread::sleep_for(10ms);
      }
      return false;
    };
    ASSERT_TRUE(wait_count(**main, 1));
    // Two for this window: the broadcast and the one addressed to it by emit_to. 'other-event' has
    // no listener and adds nothing in either window.
    ASSERT_TRUE(wait_count(**other, 2));
    EXPECT_EQ(eval(**main, "return window.__got[0];"), json::array({"db-event", payload}));
    EXPECT_EQ(eval(**other, "return window.__got;"),
              json::array({json::array({"db-event", payload}), json::array({"db-event", ""})}));

    // Both are refused at the call: a name with a space, and a payload that is not UTF-8, since
    // the byte 0xff never occurs there. Had one gone out, the count of 3 awaited below would be
    // overshot.
    EXPECT_FALSE(app.emit("bad name", "x"));
    EXPECT_FALSE(app.emit("db-event", "\xff\xfe"));

    // After unlisten nothing more arrives.
    eval(**main, "window.__unlisten(); return 0;");
    ASSERT_TRUE(app.emit("db-event", "late"));
    // The window that still listens serves as the signal: once it has its third event, 'late' has
    // been delivered, and only then does an unchanged count in main mean something.
    ASSERT_TRUE(wait_count(**other, 3));
    EXPECT_EQ(eval(**main, "return window.__got.length;"), 1);
  });
}

TEST_F(ShellTest, PageEventsReachNativeListenersWithTheSender) {
  std::mutex m;
  std::vector<std::string> got;
  // Registered before run(), so it is there before any page can emit. The page passes only a name
  // and a payload; the label that arrives beside them names the sending window.
  app_->listen("app-close", [&](const std::string& payload, const std::string& label) {
    std::lock_guard lock(m);
    got.push_back(label + ":" + payload);
  });
  run([&](App& app) {
    auto w = app.create_window(page_window("main", "index.html"));
    ASSERT_TRUE(w && wait_loaded(**w));
    EXPECT_EQ(eval(**w, "await window.__vormilex__.emit('app-close', 'bye'); return 1;"), 1);
    EXPECT_EQ(eval(**w,
                   "try { await window.__vormilex__.emit('bad name', ''); return 'ok'; }"
                   " catch (e) { return e; }"),
              "invalid event name");
  });
  std::lock_guard lock(m);
  // One entry only: the event with the bad name rejected the page's promise and never came to the
  // listener.
  EXPECT_EQ(got, std::vector<std::string>{"main:bye"});
}

TEST_F(ShellTest, ViewsWithoutTheBridgeAndOutsidePagesGetNoCommands) {
  std::atomic<int> calls{0};
  app_->set_invoke_handler([&](Invocation inv) {
    ++calls;
    inv.reply.resolve(true);
    return true;
  });
  run([&](App& app) {
    // The last argument, false, makes the window without the bridge, though it shows the same page
    // as the bridged windows.
    auto plain = app.create_window(page_window("launchwebview", "index.html", false));
    ASSERT_TRUE(plain && wait_loaded(**plain));
    EXPECT_EQ(eval(**plain, "return typeof window.__vormilex__;"), "undefined");
    // The raw message handler is looked for as well: window.__vormilex__ could be missing while
    // the channel under it was still open.
    EXPECT_EQ(eval(**plain,
                   "return typeof (window.webkit && window.webkit.messageHandlers &&"
                   " window.webkit.messageHandlers.vormilex);"),
              "undefined");

    // A bridged window that shows an outside page: its calls are refused.
    WindowConfig outside = page_window("main", "");
    outside.url = WindowUrl::external("about:blank");
    auto w = app.create_window(outside);
    ASSERT_TRUE(w && wait_loaded(**w, false));
    // Posts straight to the message handler, without the wrapper object. postMessage resolves even
    // for a refused command, so no exception shows up here; the refusal is in the JSON text, which
    // the next check reads as ok false with a reason.
    EXPECT_EQ(eval(**w,
                   "try { await window.webkit.messageHandlers.vormilex.postMessage("
                   "JSON.stringify({kind: 'invoke', cmd: 'x', args: {}}));"
                   " } catch (e) { return 'threw'; }"
                   " return 'answered';"),
              "answered");
    EXPECT_EQ(eval(**w,
                   "const t = await window.webkit.messageHandlers.vormilex.postMessage("
                   "JSON.stringify({kind: 'invoke', cmd: 'x', args: {}}));"
                   " return JSON.parse(t);"),
              json({{"ok", false}, {"value", "commands are not allowed for this page"}}));
  });
  // The handler would resolve whatever it got, so zero calls shows that the refusal comes before
  // it is asked.
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(ShellTest, CloseRequestsCanBePreventedAndDestroyIsReported) {
  run([](App& app) {
    auto w = app.create_window(page_window("main", "index.html"));
    ASSERT_TRUE(w);
    std::atomic<int> close_requests{0}, destroyed{0};
    std::atomic<bool> prevent{true};
    (*w)->on_event([&](const WindowEvent& ev) {
      if (ev.kind == WindowEvent::Kind::CloseRequested) {
        ++close_requests;
        if (prevent) ev.prevent_close();
      }
      if (ev.kind == WindowEvent::Kind::Destroyed) ++destroyed;
    });
    // close() reports success even when a listener prevents the closing. The listener has run by
    // the time it returns, which is why the counters are read without waiting.
    ASSERT_TRUE((*w)->close());
    EXPECT_EQ(close_requests.load(), 1);
    EXPECT_NE(app.get_window("main"), nullptr);
    ASSERT_TRUE((*w)->hide());
    EXPECT_FALSE(*(*w)->is_visible());
    ASSERT_TRUE((*w)->show());
    EXPECT_TRUE(*(*w)->is_visible());

    prevent = false;
    // With prevent off the same call goes through to the end: the listener sees Destroyed and the
    // app no longer finds the label.
    ASSERT_TRUE((*w)->close());
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(app.get_window("main"), nullptr);
    // The Window object outlives the native window, so a pointer kept by a caller can still be
    // used; its calls then answer with an error.
    auto gone = (*w)->show();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "window not found");
    // The label is free again.
    EXPECT_TRUE(app.create_window(page_window("main", "index.html")));
  });
}

TEST_F(ShellTest, AReleasedPageLeavesItsWindowAndTheOtherPagesWorking) {
  run([](App& app) {
    auto first = app.create_window(page_window("splashscreen", "index.html"));
    auto main = app.create_window(page_window("main", "index.html"));
    ASSERT_TRUE(first && main);
    ASSERT_TRUE(wait_loaded(**first) && wait_loaded(**main));
    EXPECT_EQ(
        eval(**main,
             "window.__got = [];"
             "await window.__vormilex__.listen('db-event', e => window.__got.push(e.payload));"
             "return 1;"),
        1);
    ASSERT_TRUE((*first)->hide());
    ASSERT_TRUE((*first)->release_page());
    ASSERT_TRUE((*first)->release_page());  // once is enough; again is harmless

    // The window stays, without a page to reach.
    EXPECT_NE(app.get_window("splashscreen"), nullptr);
    EXPECT_FALSE(*(*first)->is_visible());
    // Calls that concern only the native window go on working; those that need the page fail with
    // the message checked below.
    EXPECT_TRUE((*first)->set_size({400, 300}));
    // Generic because the three calls return results of different types, while the error has to be
    // the same for all.
    auto released = [](const auto& r) {
      return !r && r.error().message == "the window's page has been released";
    };
    EXPECT_TRUE(released((*first)->eval("1")));
    EXPECT_TRUE(released((*first)->url()));
    EXPECT_TRUE(released((*first)->eval_with_result("return 1;")));

    // The page that shared its web process goes on: scripts, events, and a
    // window made afterwards loads.
    ASSERT_TRUE(app.emit("db-event", "after"));
    bool got = false;
    for (int i = 0; i < 200 && !got; ++i) {
      got = eval(**main, "return window.__got;") == json::array({"after"});
      if (!got) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(got);
    auto later = app.create_window(page_window("utilitybutton", "utilityButton.html"));
    ASSERT_TRUE(later);
    EXPECT_TRUE(wait_loaded(**later));
  });
}

TEST_F(ShellTest, GeometryAndMonitors) {
  run([](App& app) {
    auto monitors = app.available_monitors();
    ASSERT_TRUE(monitors);
    ASSERT_FALSE(monitors->empty());
    EXPECT_GT((*monitors)[0].size.width, 0u);
    EXPECT_GE((*monitors)[0].scale_factor, 1.0);

    WindowConfig c = page_window("utilitybutton", "utilityButton.html");
    c.width = 60;
    c.height = 60;
    c.resizable = false;
    c.decorations = false;
    c.transparent = true;
    c.always_on_top = true;
    auto w = app.create_window(c);
    ASSERT_TRUE(w);
    std::atomic<int> moves{0};
    (*w)->on_event([&](const WindowEvent& ev) {
      if (ev.kind == WindowEvent::Kind::Moved) ++moves;
    });
    // The move takes effect some time after the call has returned, so the position is polled for
    // up to 100 rounds of 10 ms, about 1 s, before it is compared.
    ASSERT_TRUE((*w)->set_position({100, 120}));
    PhysicalPosition pos;
    for (int i = 0; i < 100; ++i) {
      pos = *(*w)->outer_position();
      if (pos == PhysicalPosition{100, 120}) break;
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(pos, (PhysicalPosition{100, 120}));
    auto size = (*w)->outer_size();
    ASSERT_TRUE(size);
    // The configured 60 equals 60 physical pixels because the scale factor is 1.0, as the last
    // check confirms, and because a window without decorations has no frame to add to its outer
    // size.
    EXPECT_EQ(size->width, 60u);
    EXPECT_EQ(size->height, 60u);
    EXPECT_EQ(*(*w)->scale_factor(), 1.0);
  });
}

}  // namespace

namespace {

// A page decides how deep its arguments nest and a command how deep its
// answer does: neither may exhaust the native stack on the way.
TEST_F(ShellTest, DeeplyNestedArgumentsAndAnswersCrossTheBridge) {
  constexpr int kArgsDepth = 8000;
  constexpr int kAnswerDepth = 100000;
  app_->set_invoke_handler([&](Invocation inv) {
    if (inv.command == "depth") {
      int depth = 0;
      // Goes down by pointer, with neither recursion nor copies. For [[0]] the outer array counts
      // 1 and the inner one 2; then 0 is no array and the loop ends with depth 2.
      for (const json* at = &inv.args["a"]; at->is_array() && !at->empty(); at = &(*at)[0]) {
        ++depth;
      }
      inv.reply.resolve(depth);
      return true;
    }
    if (inv.command == "deep") {
      json root = json::array();
      json* at = &root;
      // Starts at 1 because root is already the first level: a depth of 3 takes two rounds and
      // gives [[[]]]. `at` stays valid, since each push goes into the newest array and never moves
      // the ones above it.
      for (int i = 1; i < kAnswerDepth; ++i) {
        at->push_back(json::array());
        at = &at->back();
      }
      // Moved because copying a nested json array recurses once per level, which at this depth
      // could use up the stack.
      inv.reply.resolve(std::move(root));
      return true;
    }
    return false;
  });
  run([&](App& app) {
    auto w = app.create_window(page_window("main", "index.html"));
    ASSERT_TRUE(w && wait_loaded(**w));
    // Written as text: the page's own JSON writer is not what is tested.
    const std::string args_depth = std::to_string(kArgsDepth);
    // For n = 2 the text sent is {"kind":"invoke","cmd":"depth","args":{"a":[[0]]}}. It goes past
    // the wrapper object, so the answer is the raw text with ok and value, parsed by the page.
    EXPECT_EQ(
        eval(**w,
             "const n = " + args_depth +
                 ";"
                 "const text = '{\"kind\":\"invoke\",\"cmd\":\"depth\",\"args\":{\"a\":'"
                 " + '['.repeat(n) + '0' + ']'.repeat(n) + '}}';"
                 "const answer = await window.webkit.messageHandlers.vormilex.postMessage(text);"
                 "return JSON.parse(answer);"),
        json({{"ok", true}, {"value", kArgsDepth}}));
    // Counts in a loop as the handler does: the innermost empty array is still counted, then v[0]
    // is undefined and the loop stops.
    EXPECT_EQ(eval(**w,
                   "let v = await window.__vormilex__.invoke('deep', {}); let d = 0;"
                   "while (Array.isArray(v)) { d++; v = v[0]; } return d;"),
              kAnswerDepth);
  });
}

TEST_F(ShellTest, AnswerAfterTheWindowIsGoneIsHarmless) {
  std::mutex m;
  // Keeping a copy of the reply stops the command from counting as unanswered when the handler
  // returns.
  std::vector<InvokeReply> held;
  app_->set_invoke_handler([&](Invocation inv) {
    std::lock_guard lock(m);
    held.push_back(inv.reply);
    return true;
  });
  run([&](App& app) {
    auto w = app.create_window(page_window("main", "index.html"));
    ASSERT_TRUE(w && wait_loaded(**w));
    // Sent with the plain eval, which does not wait for the promise: nothing answers this command
    // until the window is gone, so awaiting it here would hang.
    ASSERT_TRUE((*w)->eval("window.__vormilex__.invoke('slow', {});"));
    for (int i = 0; i < 200; ++i) {
      {
        // The lock has its own block so that it is released before the sleep; the handler needs it
        // to store the reply.
        std::lock_guard lock(m);
        if (!held.empty()) break;
      }
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE((*w)->destroy());
    std::lock_guard lock(m);
    ASSERT_EQ(held.size(), 1u);
    held[0].resolve("late");
    std::this_thread::sleep_for(50ms);  // let the main loop hand it over
  });
}

}  // namespace
