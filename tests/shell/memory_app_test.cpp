/*
 * Checks the in-memory shell double: closing windows, event delivery, page commands, the run loop
 * and the recorded facilities. Each test builds its own MemoryApp, so no window or handler carries
 * over to the next one. Most tests act on the app straight from their body; two go through run(),
 * which calls the set-up hook and gives back an exit code. Plain accessors such as notifier() and
 * their memory_ counterparts reach the same state, so a test can act through one and look through
 * the other.
 */
#include "support/doubles/memory_app.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vx::shell::memory {
namespace {

// The `create` flag matters only to run(), which opens the flagged windows by itself.
// create_window() opens a window whatever the flag says.
WindowConfig page_window(std::string label, bool create = false) {
  WindowConfig c;
  c.label = std::move(label);
  c.create = create;
  c.url = WindowUrl::app("index.html");
  return c;
}

TEST(MemoryAppTest, CloseDestroysUnlessAHandlerPreventsIt) {
  auto app = std::make_shared<MemoryApp>();
  auto kept =
      std::static_pointer_cast<MemoryWindow>(app->create_window(page_window("kept")).value());
  auto gone =
      std::static_pointer_cast<MemoryWindow>(app->create_window(page_window("gone")).value());
  // prevent_close() in this handler is what makes request_close() answer true below. The handler
  // of `gone` never prevents, so that window is destroyed during the call.
  kept->on_event([&](const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::CloseRequested) e.prevent_close();
  });
  int destroyed_events = 0;
  gone->on_event([&](const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::Destroyed) ++destroyed_events;
  });

  EXPECT_TRUE(kept->request_close());
  EXPECT_FALSE(gone->request_close());

  EXPECT_FALSE(kept->destroyed());
  EXPECT_TRUE(gone->destroyed());
  EXPECT_EQ(destroyed_events, 1);
  EXPECT_EQ(app->get_window("gone"), nullptr);
  // The handle outlives its window; a call on it then answers with an error.
  EXPECT_EQ(gone->show().error().message, "window not found");
}

TEST(MemoryAppTest, LabelsAreUnique) {
  auto app = std::make_shared<MemoryApp>();
  ASSERT_TRUE(app->create_window(page_window("main")));
  EXPECT_FALSE(app->create_window(page_window("main")));
  EXPECT_EQ(app->windows().size(), 1u);
}

TEST(MemoryAppTest, EventsReachOnlyBridgedPagesAndBadNamesAreRefused) {
  auto app = std::make_shared<MemoryApp>();
  ASSERT_TRUE(app->create_window(page_window("main")));
  // Two ways to have no bridge: this window shows an external address, with its bridge flag left
  // alone, and `quiet` shows an app page with the flag off. Neither may appear among the
  // recipients.
  auto site = page_window("launchwebview");
  site.url = WindowUrl::external("https://example.org/");
  ASSERT_TRUE(app->create_window(site));
  auto no_bridge = page_window("quiet");
  no_bridge.bridge = false;
  ASSERT_TRUE(app->create_window(no_bridge));

  ASSERT_TRUE(app->emit("db-event", "{}"));
  auto sent = app->emitted("db-event");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"main"});

  for (const char* bad : {"has blank", "", "dot.ted", "ümlaut"}) {
    EXPECT_FALSE(app->emit(bad, "")) << bad;
  }
  EXPECT_TRUE(app->emit("a-b/c:d_E9", ""));
  // Refused names leave no record, so one db-event and the one good name make two.
  EXPECT_EQ(app->emitted().size(), 2u);
}

TEST(MemoryAppTest, InvokeAnswersFromTheHandlerOrRejects) {
  auto app = std::make_shared<MemoryApp>();
  ASSERT_TRUE(app->create_window(page_window("main")));
  auto site = page_window("launchwebview");
  site.url = WindowUrl::external("https://example.org/");
  ASSERT_TRUE(app->create_window(site));

  std::string seen_label;
  app->set_invoke_handler([&](Invocation inv) {
    seen_label = inv.window_label;
    if (inv.command == "echo") {
      // The answer comes from another thread, possibly after the handler has returned. Reply and
      // arguments are copied into the thread because `inv` ends with the handler, and invoke() has
      // to wait for the answer.
      std::thread([reply = inv.reply, args = inv.args] { reply.resolve(args); }).detach();
      return true;
    }
    if (inv.command == "drop") return true;  // the reply goes away unanswered
    return false;
  });

  struct Case {
    std::string window, command;
    bool ok;
    nlohmann::json value;
  };
  const std::vector<Case> cases = {
      {"main", "echo", true, {{"k", 1}}},
      {"main", "unknown", false, "command unknown not found"},
      {"main", "drop", false, "command drop did not answer"},
      {"launchwebview", "echo", false, "no command bridge in window `launchwebview`"},
      {"nowhere", "echo", false, "no command bridge in window `nowhere`"},
  };
  for (const auto& c : cases) {
    auto out = app->invoke(c.window, c.command, {{"k", 1}});
    ASSERT_TRUE(out.answered) << c.command;
    EXPECT_EQ(out.ok, c.ok) << c.window << " " << c.command;
    EXPECT_EQ(out.value, c.value) << c.window << " " << c.command;
  }
  // The last two cases name windows without a bridge. The label is still "main", so they were
  // rejected before the handler was called.
  EXPECT_EQ(seen_label, "main");
}

TEST(MemoryAppTest, RunCreatesStartWindowsCallsSetupAndEndsWithTheExitCode) {
  auto app = std::make_shared<MemoryApp>(
      std::vector<WindowConfig>{page_window("splashscreen", true), page_window("later")});
  bool setup_saw_splash = false;
  app->set_setup_hook([&]() -> Result<Unit, std::string> {
    setup_saw_splash = app->get_window("splashscreen") != nullptr;
    // The exit is posted, so the hook can still return success; the 7 then becomes the result of
    // run().
    app->post([&] { app->exit(7); });
    return Unit{};
  });
  EXPECT_EQ(app->run({}), 7);
  EXPECT_TRUE(setup_saw_splash);
  EXPECT_EQ(app->get_window("later"), nullptr);
}

TEST(MemoryAppTest, AFailingSetupHookEndsTheRun) {
  auto app = std::make_shared<MemoryApp>();
  app->set_setup_hook([]() -> Result<Unit, std::string> { return err(std::string("no pool")); });
  EXPECT_EQ(app->run({}), kSetupFailureExitCode);
  EXPECT_EQ(app->setup_error(), "no pool");
}

TEST(MemoryAppTest, FacilitiesRecordWhatTheyWereAsked) {
  auto app = std::make_shared<MemoryApp>();
  ASSERT_TRUE(app->notifier().show("Vormilex", ""));
  app->memory_notifier().fail_with("ServiceUnknown");
  EXPECT_FALSE(app->notifier().show("Vormilex", "lost"));
  // A failed notification is not recorded: one success and one failure leave one entry.
  ASSERT_EQ(app->memory_notifier().shown().size(), 1u);

  EXPECT_FALSE(app->autostart().is_enabled().value());
  ASSERT_TRUE(app->autostart().enable());
  EXPECT_TRUE(app->memory_autostart().enabled());
  EXPECT_EQ(app->memory_autostart().changes(), 1);

  std::string clicked;
  // The handler is set before the tray is created and still gets the click, with the item's id and
  // not its text.
  app->tray().on_menu_event([&](const std::string& id) { clicked = id; });
  ASSERT_TRUE(app->tray().create({"main", {}, std::nullopt, {{"quit", "Quit", true}}}));
  app->memory_tray().click_menu_item("quit");
  EXPECT_EQ(clicked, "quit");
}

}  // namespace
}  // namespace vx::shell::memory
