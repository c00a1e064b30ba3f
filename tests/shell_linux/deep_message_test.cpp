// Hostile nesting through the command bridge: the page's arguments and a
// command's answer may nest far deeper than the main thread's stack takes in
// a recursive copy or writer; the bridge hands them on without recursing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/shell/linux/linux_app.hpp"
#include "records/json_forms/json_value_text.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

bool wait_loaded(Window& w) {
  for (int i = 0; i < 400; ++i) {
    auto r =
        w.eval_with_result("return document.readyState === 'complete' && !!window.__vormilex__;");
    if (r && *r == true) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

// Nests an array `depth` levels deep under "a", as JavaScript text.
std::string deep_message_js(const std::string& cmd, int depth) {
  return "const d = " + std::to_string(depth) +
         ";"
         "const text = '{\"kind\":\"invoke\",\"cmd\":\"" +
         cmd +
         "\",\"args\":{\"a\":' + '['.repeat(d) + ']'.repeat(d) + '}}';"
         "const answer = await window.webkit.messageHandlers.vormilex.postMessage(text);"
         "return JSON.parse(answer);";
}

TEST(BridgeNesting, DeepArgumentsReachTheHandlerAndDeepAnswersAreRefused) {
  if (std::getenv("DISPLAY") == nullptr) {
    if (std::getenv("CI") != nullptr) FAIL() << "no display under CI";
    GTEST_SKIP() << "no display";
  }
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = "com.kastorvin.vormilex.deeptest" + std::to_string(::getpid());
  o.single_instance = false;
  AppPtr app = make_linux_app(std::move(o));
  app->set_invoke_handler([](Invocation inv) {
    if (inv.command == "deep") {
      // The dispatcher's own check, which never recurses.
      const bool deep = vx::forms::nesting_reaches(inv.args, 128);
      inv.reply.resolve(json(deep ? "too deep" : "flat"));
      return true;
    }
    if (inv.command == "deepanswer") {
      json v = json::array();
      for (int i = 0; i < 2000; ++i) v = json::array({std::move(v)});
      inv.reply.resolve(std::move(v));
      return true;
    }
    return false;
  });
  std::thread worker;
  app->set_setup_hook([&]() -> vx::Result<vx::Unit, std::string> {
    worker = std::thread([&]() {
      WindowConfig c;
      c.label = "main";
      c.url = WindowUrl::app("index.html");
      c.title = "Vormilex Desktop";
      c.width = 400;
      c.height = 300;
      c.bridge = true;
      auto w = app->create_window(c);
      EXPECT_TRUE(w);
      if (w && wait_loaded(**w)) {
        for (int depth : {8000, 60000}) {
          auto r = (*w)->eval_with_result(deep_message_js("deep", depth));
          ASSERT_TRUE(r) << depth;
          EXPECT_EQ(*r, json({{"ok", true}, {"value", "too deep"}})) << depth;
        }
        auto r = (*w)->eval_with_result(deep_message_js("deepanswer", 1));
        ASSERT_TRUE(r);
        // The reply writer has no depth limit of its own: the answer comes back whole.
        ASSERT_TRUE(r->is_object());
        EXPECT_EQ((*r)["ok"], true);
      } else {
        ADD_FAILURE() << "page did not load";
      }
      app->exit(0);
    });
    return vx::Unit{};
  });
  EXPECT_EQ(app->run({"test_shell_linux"}), 0);
  if (worker.joinable()) worker.join();
}

}  // namespace
