// Windows of our pages keep to our pages (real WebKitGTK on the run's
// display): an https link, new-window link or navigation reaches the user's
// default browser, a stand-in that GIO finds through this process's own XDG
// folders and that writes each address it is given to a file; other
// schemes are dropped with a Warning; a page of ours may load another.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/shell/linux/linux_app.hpp"
#include "support/missing_component.hpp"
#include "support/page_scripts.hpp"
#include "support/shell_runs.hpp"
#include "support/standin_assets.hpp"
#include "logger/log_record.hpp"
#include "program/shell_log.hpp"

using namespace vx::shell;
using namespace vx::shell::test_runs;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// GIO reads the XDG folders once, so the stand-in browser is installed
// before anything of GLib runs: at static initialisation of this program.
struct StandInBrowser {
  fs::path root;
  fs::path opened;  // one address per line

  StandInBrowser() {
    std::string tmpl = (fs::temp_directory_path() / "vx-nav-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    opened = root / "opened.txt";
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    const fs::path script = root / "fake-browser";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    ::chmod(script.c_str(), 0700);
    std::ofstream(root / "data" / "applications" / "vx-fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=vx-fake-browser.desktop\n";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~StandInBrowser() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  std::string addresses() const {
    std::ifstream in(opened);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool wait_for(const std::string& line) const {
    for (int i = 0; i < 200; ++i) {
      if (addresses().find(line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
};

const StandInBrowser kBrowser;

class NavigationPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) VX_MISSING_COMPONENT("no display");
    LinuxAppOptions o;
    o.info.identifier = unique_app_id("nav");
    o.single_instance = false;
    o.assets = vx::shell::standin_assets();
    o.report = vx::shell_log_reporter();
    app_ = make_linux_app(std::move(o));
  }

  static bool wait_page(Window& w, const std::string& page) {
    return wait_until_page(w,
                           "return document.readyState === 'complete' && location.protocol ==="
                           " 'vormilex:' && !!document.body && document.body.dataset.page === " +
                               json(page).dump() + ";");
  }

  static json eval(Window& w, const std::string& body) { return eval_in_page(w, body); }

  AppPtr app_;
};

TEST_F(NavigationPolicyTest, OutsideAddressesGoToTheBrowserOrNowhere) {
  vx::testing::LogRecorder logs;
  int rc = run_with(*app_, [&](App& app) {
    auto w = app.create_window(page_window("main", "index.html"));
    ASSERT_TRUE(w && wait_page(**w, "index"));
    Window& win = **w;

    // A link to a new browsing context, as the side bar's links are.
    eval(win,
         "const a = document.createElement('a'); a.href = 'https://127.0.0.1:4443/guide?x=1';"
         " a.target = '_blank'; a.rel = 'noopener'; a.textContent = 'guide';"
         " document.body.appendChild(a); a.click(); return 1;");
    EXPECT_TRUE(kBrowser.wait_for("https://127.0.0.1:4443/guide?x=1")) << kBrowser.addresses();
    // A navigation of the page itself. (A window.open without a click is
    // stopped by WebKit's pop-up blocker before it gets here.)
    eval(win, "location.href = 'https://127.0.0.1:4443/here'; return 1;");
    EXPECT_TRUE(kBrowser.wait_for("https://127.0.0.1:4443/here")) << kBrowser.addresses();

    // Other schemes go nowhere, with a Warning; WebKit itself keeps a page
    // of ours from file addresses.
    const std::string dropped = "Navigation outside the program's pages dropped";
    for (const char* scheme : {"mailto", "http"}) {
      logs.clear();
      const std::string target = std::string(scheme) == "mailto" ? "mailto:support@vormilex.example"
                                                                 : "http://127.0.0.1:4443/plain";
      eval(win, "location.href = " + json(target).dump() + "; return 1;");
      ASSERT_TRUE(logs.wait_for(dropped)) << scheme;
      auto rec = logs.find(dropped);
      EXPECT_EQ(rec->level, vx::LogLevel::Warning);
      EXPECT_EQ(rec->object, (json{{"scheme", scheme}, {"window_label", "main"}}));
    }
    eval(win, "location.href = 'file:///etc/passwd'; return 1;");

    // Our page stayed, its bridge still answers, and nothing else opened.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(wait_page(win, "index"));
    EXPECT_EQ(eval(win, "return window.__vormilex__.label;"), "main");
    EXPECT_EQ(kBrowser.addresses(),
              "https://127.0.0.1:4443/guide?x=1\nhttps://127.0.0.1:4443/here\n");
    EXPECT_EQ(app.windows().size(), 1u);

    // Another page of ours loads in place.
    eval(win, "location.href = 'vormilex://localhost/splashscreen.html'; return 1;");
    EXPECT_TRUE(wait_page(win, "splashscreen"));
  });
  EXPECT_EQ(rc, 0);
}

// A window that shows outside sites (the credential view) is not held to
// our pages: it navigates, and nothing goes to the browser.
TEST_F(NavigationPolicyTest, WindowsOfOutsideSitesNavigateFreely) {
  const std::string before = kBrowser.addresses();
  int rc = run_with(*app_, [&](App& app) {
    WindowConfig site = page_window("launchwebview", "", false);
    site.url = WindowUrl::external("about:blank");
    auto w = app.create_window(site);
    ASSERT_TRUE(w);
    for (int i = 0; i < 100 && eval(**w, "return location.href;") != "about:blank"; ++i)
      std::this_thread::sleep_for(25ms);
    eval(**w, "location.href = 'vormilex://localhost/index.html'; return 1;");
    bool moved = false;
    for (int i = 0; i < 200 && !moved; ++i) {
      moved = eval(**w, "return location.protocol;") == "vormilex:";
      if (!moved) std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(moved);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(kBrowser.addresses(), before);
}

}  // namespace
