// The tray against the stand-in StatusNotifier watcher and host of
// tests/fakes/status_notifier on a session bus of the test's own: whether
// a host shows the icon follows the bus as the watcher and its host come and
// go, a middle click on the icon reaches the tray handler, and a menu item
// clicked through the exported menu reaches the menu handler.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/linux/linux_app.hpp"
#include "support/missing_component.hpp"
#include "support/python_fake.hpp"
#include "support/shell_runs.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;

namespace {

// A dbus-daemon of the test's own as the session bus; the caller's comes back
// at the end.
class PrivateSessionBus {
 public:
  PrivateSessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    if (const char* outer = std::getenv("DBUS_SESSION_BUS_ADDRESS")) outer_ = outer;
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    g_test_dbus_up(bus_);
    // Going up clears the desktop's variables; the display stays ours.
    if (display != nullptr) setenv("DISPLAY", kept.c_str(), 1);
  }
  ~PrivateSessionBus() {
    // stop, not down: the shell's connection may outlive the test's end.
    g_test_dbus_stop(bus_);
    g_object_unref(bus_);
    if (outer_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", outer_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  bool up() const { return g_test_dbus_get_bus_address(bus_) != nullptr; }

 private:
  GTestDBus* bus_;
  std::optional<std::string> outer_;
};

bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds budget = 10s) {
  const auto end = std::chrono::steady_clock::now() + budget;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

struct Heard {
  std::mutex mutex;
  std::vector<std::string> menu;
  std::vector<TrayEvent> clicks;
  std::vector<std::string> menu_items() {
    std::lock_guard lock(mutex);
    return menu;
  }
  std::size_t click_count() {
    std::lock_guard lock(mutex);
    return clicks.size();
  }
};

TEST(TrayHost, AvailabilityFollowsTheWatcherAndItsHostAndClicksArrive) {
  if (std::getenv("DISPLAY") == nullptr) VX_MISSING_COMPONENT("no display");
  VX_REQUIRE_PYTHON_MODULES("dbus", "gi");
  PrivateSessionBus session;
  ASSERT_TRUE(session.up());
  auto fake = vx::testing::PythonFake::start(
      vx::testing::fake_script("status_notifier/fake_status_notifier.py"),
      {"--no-watcher", "--no-host"});
  ASSERT_TRUE(fake);
  ASSERT_TRUE(fake->wait_event("ready"));
  auto command = [&](nlohmann::json msg) {
    const std::string cmd = msg["cmd"];
    fake->send(msg);
    auto answer = fake->wait_for([&](const nlohmann::json& line) {
      return line.value("cmd", nlohmann::json()) == cmd &&
             (line["event"] == "done" || line["event"] == "error");
    });
    ASSERT_TRUE(answer) << cmd;
    ASSERT_EQ((*answer)["event"], "done") << answer->dump();
  };

  LinuxAppOptions o;

  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("trayhost");
  o.single_instance = false;
  AppPtr app = make_linux_app(o);
  Heard heard;
  int rc = run_with(*app, [&](App& a) {
    a.tray().on_menu_event([&](const std::string& id) {
      std::lock_guard lock(heard.mutex);
      heard.menu.push_back(id);
    });
    a.tray().on_tray_event([&](const TrayEvent& e) {
      std::lock_guard lock(heard.mutex);
      heard.clicks.push_back(e);
    });
    // No watcher at start: no host.
    EXPECT_FALSE(a.tray().available());
    TrayConfig t;
    t.menu = {{"quit", "Quit", true}, {"showmain", "Show Main Window", true}};
    ASSERT_TRUE(a.tray().create(t));

    // A watcher without a host shows nothing; its host makes the icon show.
    command({{"cmd", "watcher"}, {"on", true}});
    ASSERT_TRUE(fake->wait_event("item"));  // the icon found the watcher
    EXPECT_FALSE(a.tray().available());
    command({{"cmd", "host"}, {"on", true}});
    EXPECT_TRUE(eventually([&] { return a.tray().available(); })) << "host registered";
    command({{"cmd", "host"}, {"on", false}});
    EXPECT_TRUE(eventually([&] { return !a.tray().available(); })) << "host left";
    command({{"cmd", "host"}, {"on", true}});
    EXPECT_TRUE(eventually([&] { return a.tray().available(); })) << "host back";
    // The watcher going away takes its host with it; it comes back with one.
    command({{"cmd", "watcher"}, {"on", false}});
    EXPECT_TRUE(eventually([&] { return !a.tray().available(); })) << "watcher gone";
    command({{"cmd", "watcher"}, {"on", true}});
    EXPECT_TRUE(eventually([&] { return a.tray().available(); })) << "watcher back";
    ASSERT_TRUE(fake->wait_event("item"));  // the icon registered again

    command({{"cmd", "middle"}});
    ASSERT_TRUE(eventually([&] { return heard.click_count() == 1; })) << "middle click";
    {
      std::lock_guard lock(heard.mutex);
      EXPECT_EQ(heard.clicks[0].kind, TrayEvent::Kind::Click);
      EXPECT_EQ(heard.clicks[0].button, TrayEvent::Button::Middle);
    }
    command({{"cmd", "menu"}, {"label", "Quit"}});
    EXPECT_TRUE(eventually([&] { return heard.menu_items() == std::vector<std::string>{"quit"}; }))
        << "menu click";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
