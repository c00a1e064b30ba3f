// Facilities that talk to the desktop: single instance, notifications,
// clipboard, tray. Need the session bus and display of the test run.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/linux/linux_app.hpp"
#include "support/missing_component.hpp"
#include "support/shell_runs.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;

namespace {

bool have_desktop() {
  return std::getenv("DISPLAY") != nullptr && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

TEST(SingleInstance, SecondStartHandsArgsAndCwdToTheFirst) {
  if (!have_desktop()) VX_MISSING_COMPONENT("no display or session bus");
  std::string id = unique_app_id("single");
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = id;
  AppPtr app = make_linux_app(o);

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> got_args;
  std::string got_cwd;
  int calls = 0;
  app->set_second_instance_handler([&](std::vector<std::string> args, std::string cwd) {
    std::lock_guard lock(m);
    got_args = std::move(args);
    got_cwd = std::move(cwd);
    ++calls;
    cv.notify_all();
  });

  char tmpl[] = "/tmp/vx-second-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string cwd = tmpl;
  int child_status = -1;
  int rc = run_with(*app, [&](App&) {
    std::string filter = "--gtest_filter=SingleInstance.DISABLED_SecondStartHelper";
    std::string also = "--gtest_also_run_disabled_tests";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), filter.data(), also.data(), nullptr};
    gchar** envp = g_get_environ();
    envp = g_environ_setenv(envp, "VX_SECOND_START_ID", id.c_str(), TRUE);
    GError* error = nullptr;
    gint status = 0;
    gboolean ok = g_spawn_sync(cwd.c_str(), argv, envp, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                               nullptr, nullptr, nullptr, &status, &error);
    g_strfreev(envp);
    ASSERT_TRUE(ok) << (error ? error->message : "");
    child_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::unique_lock lock(m);
    cv.wait_for(lock, 5s, [&] { return calls > 0; });
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(child_status, 0) << "the second start failed or ran its own setup";
  std::lock_guard lock(m);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got_args, (std::vector<std::string>{"vormilex-desktop", "--flag", "two words"}));
  EXPECT_EQ(got_cwd, cwd);
  std::filesystem::remove_all(cwd);
}

// Run only as the child of the test above (disabled in the suite itself).
TEST(SingleInstance, DISABLED_SecondStartHelper) {
  const char* id = std::getenv("VX_SECOND_START_ID");
  if (id == nullptr) GTEST_SKIP() << "only run as the second start";
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = id;
  AppPtr app = make_linux_app(o);
  bool setup_ran = false;
  app->set_setup_hook([&]() -> vx::Result<vx::Unit, std::string> {
    setup_ran = true;
    return vx::Unit{};
  });
  EXPECT_EQ(app->run({"vormilex-desktop", "--flag", "two words"}), 0);
  EXPECT_FALSE(setup_ran);
}

bool name_has_owner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner",
                                            g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (r != nullptr) {
    g_variant_get(r, "(b)", &owned);
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return owned;
}

TEST(Notifications, MissingServiceIsAnErrorAndAServiceGetsTitleAndBody) {
  if (!have_desktop()) VX_MISSING_COMPONENT("no display or session bus");
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("notify");
  o.single_instance = false;
  AppPtr app = make_linux_app(o);
  Notifier& n = app->notifier();
  if (!name_has_owner("org.freedesktop.Notifications")) {
    auto r = n.show("Vormilex", "nobody listens");
    ASSERT_FALSE(r);
    // The test bus starts no service on demand: the call is not even made.
    EXPECT_EQ(r.error().message, "no notification service on the session bus");
    EXPECT_FALSE(n.available());
  }

  // The stand-in service, spoken to over the real session bus.
  std::string script =
      std::string(VX_SOURCE_DIR) + "/tests/fakes/notifications/fake_notification_service.py";
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), nullptr};
  GPid pid = 0;
  gint in_fd = -1, out_fd = -1;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &pid, &in_fd, &out_fd, nullptr, &error))
      << (error ? error->message : "");
  FILE* out = fdopen(out_fd, "r");
  char line[4096];
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);
  ASSERT_STREQ(line, "ready\n");

  auto r = n.show("Vormilex", "App Started \"quoted\" <b>");
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  EXPECT_TRUE(n.available());
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);
  auto got = nlohmann::json::parse(line);
  EXPECT_EQ(got["summary"], "Vormilex");
  EXPECT_EQ(got["body"], "App Started \"quoted\" <b>");
  EXPECT_TRUE(n.show("Vormilex", ""));  // an empty body is still shown

  ::close(in_fd);
  fclose(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
}

TEST(Desktop, ClipboardRoundTripAndTrayWithoutHost) {
  if (!have_desktop()) VX_MISSING_COMPONENT("no display or session bus");
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("desk");
  o.single_instance = false;
  AppPtr app = make_linux_app(o);
  int rc = run_with(*app, [](App& a) {
    ASSERT_TRUE(a.clipboard().write_text("pässword \"x\""));
    auto text = a.clipboard().read_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value_or(""), "pässword \"x\"");

    TrayConfig t;
    t.menu = {{"quit", "Quit", true}, {"showmain", "Show Main Window", false}};
    // No tray host in the test session: the icon is made, just not shown.
    EXPECT_TRUE(a.tray().create(t));
    EXPECT_TRUE(a.tray().set_menu({{"quit", "Quit", true}}));
    EXPECT_TRUE(a.tray().set_visible(false));
    // No program for the address: an error value, nothing opened.
    EXPECT_FALSE(a.opener().open_url("vx-no-such-scheme://x"));
  });
  EXPECT_EQ(rc, 0);
}

std::vector<unsigned char> small_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gdk_pixbuf_fill(pixbuf, 0x2060ffff);
  gchar* data = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::vector<unsigned char> png(data, data + size);
  g_free(data);
  return png;
}

std::size_t entries(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// The program ends without destructors: the folder the tray icon was written
// to must still go when the run ends, or every start leaves one behind.
TEST(Desktop, TrayIconFolderIsGoneWhenTheRunEnds) {
  if (!have_desktop()) VX_MISSING_COMPONENT("no display or session bus");
  std::string tmpl = (std::filesystem::temp_directory_path() / "vx-tray-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path temp = tmpl;
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("trayfiles");
  o.single_instance = false;
  o.icon_png = small_png();
  ASSERT_FALSE(o.icon_png.empty());
  const char* outer = std::getenv("TMPDIR");
  const std::string outer_tmpdir = outer != nullptr ? outer : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  AppPtr app = make_linux_app(o);
  int rc = run_with(*app, [&](App& a) {
    TrayConfig t;
    t.menu = {{"quit", "Quit", true}};
    ASSERT_TRUE(a.tray().create(t));
    EXPECT_EQ(entries(temp), 1u) << "the icon's folder";
  });
  EXPECT_EQ(rc, 0);
  // The application object is still alive here, as in the program.
  EXPECT_EQ(entries(temp), 0u);
  // The later tests of this program write their temporary files where they did.
  if (outer != nullptr) {
    ::setenv("TMPDIR", outer_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  std::filesystem::remove_all(temp);
}

TEST(Lifecycle, FailingSetupEndsTheRunWith101) {
  if (!have_desktop()) VX_MISSING_COMPONENT("no display or session bus");
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("setup");
  o.single_instance = false;
  AppPtr app = make_linux_app(o);
  app->set_setup_hook([]() -> vx::Result<vx::Unit, std::string> {
    return vx::err(std::string("Pool has not been initialized"));
  });
  testing::internal::CaptureStderr();
  int rc = app->run({"test_shell_linux"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 101);
  EXPECT_NE(err.find("Failed to setup app: Pool has not been initialized\n"), std::string::npos);
}

}  // namespace

namespace {

// Without a session bus the program still starts, only without the hand-over.
TEST(Lifecycle, StartsWithoutASessionBus) {
  if (std::getenv("DISPLAY") == nullptr) VX_MISSING_COMPONENT("no display");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=Lifecycle.DISABLED_NoBusHelper";
  std::string also = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), also.data(), nullptr};
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-bus", TRUE);
  envp = g_environ_setenv(envp, "VX_NO_BUS_HELPER", "1", TRUE);
  gint status = 0;
  GError* error = nullptr;
  gboolean ok = g_spawn_sync(nullptr, argv, envp, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                             nullptr, nullptr, &status, &error);
  g_strfreev(envp);
  ASSERT_TRUE(ok) << (error ? error->message : "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Run only as the child of the test above (disabled in the suite itself).
TEST(Lifecycle, DISABLED_NoBusHelper) {
  if (std::getenv("VX_NO_BUS_HELPER") == nullptr) GTEST_SKIP() << "only run as a child";
  LinuxAppOptions o;
  o.report = vx::shell_log_reporter();  // the shell's records, as in the program
  o.info.identifier = unique_app_id("nobus");
  AppPtr app = make_linux_app(o);
  bool ran = false;
  int rc = run_with(*app, [&](App& a) {
    WindowConfig c;
    c.label = "main";
    c.url = WindowUrl::app("index.html");
    ran = static_cast<bool>(a.create_window(c));
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ran);
}

}  // namespace
