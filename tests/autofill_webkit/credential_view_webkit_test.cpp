// The credential view in WebKitGTK on a real display, on a local site whose
// own scripts are hostile: the cover shows while the page loads without
// taking clicks and goes at load; the entry call reaches the engine in its
// own world, never the site's look-alike; the site cannot reach the engine's
// message handler. Needs DISPLAY (the test runs wrap it in xvfb-run); fails
// without one when CI is set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "autofill_webkit/engine_standin.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "support/script_server.hpp"
#include "utils/runtime/runtime.hpp"
#include "utils/url_detect_handling/autofill_log.hpp"
#include "utils/url_detect_handling/credential_view.hpp"
#include "utils/url_detect_handling/engine_script.hpp"

namespace vx::autofill {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class CredentialViewWebKit : public ::testing::Test {
 protected:
  void TearDown() override { testing::set_engine_script(std::nullopt); }
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      if (std::getenv("CI") != nullptr) FAIL() << "no display for the credential view";
      GTEST_SKIP() << "no display";
    }
    // The stand-in reports which world each entry call reached.
    testing::set_engine_script(testing::kEngineStandin);
    site_ = std::make_unique<vx::testing::ScriptServer>("credential_view_site/site.py");
    if (!site_->started()) FAIL() << "the local test site did not start";
    shell::LinuxAppOptions o;
    o.info.identifier = "com.kastorvin.vormilex.cvtest" + std::to_string(::getpid());
    o.single_instance = false;
    app_ = shell::make_linux_app(std::move(o));
  }

  void run(std::function<void(shell::App&)> body) {
    std::thread worker;
    app_->set_setup_hook([&]() -> vx::Result<vx::Unit, std::string> {
      worker = std::thread([&]() {
        body(*app_);
        app_->exit(0);
      });
      return vx::Unit{};
    });
    EXPECT_EQ(app_->run({"test_autofill_webkit"}), 0);
    if (worker.joinable()) worker.join();
  }

  // Waits until the page-world expression is true.
  static bool wait_for(shell::Window& w, const std::string& condition,
                       std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto r = w.eval_with_result("return !!(" + condition + ");");
      if (r && *r == true) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  static json page(shell::Window& w, const std::string& body) {
    auto r = w.eval_with_result(body);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : json("<eval failed>");
  }

  std::string site_url() const {
    return "http://127.0.0.1:" + std::to_string(site_->port()) + "/login.html";
  }

  std::unique_ptr<vx::testing::ScriptServer> site_;
  shell::AppPtr app_;
};

TEST_F(CredentialViewWebKit, EngineWorldStaysApartFromTheSite) {
  std::mutex m;
  std::vector<std::string> messages;
  run([&](shell::App& app) {
    UtilityEnv env;
    auto config = credential_view_config(env, site_url());
    config.world_handler = [&](std::string message, std::function<void(std::string)> answer) {
      {
        std::lock_guard lock(m);
        messages.push_back(message);
      }
      answer("{}");
    };
    auto w = app.create_window(config);
    ASSERT_TRUE(w) << w.error().message;
    shell::Window& view = **w;

    // While the slow image holds the load back, the cover is up and lets
    // clicks through.
    ASSERT_TRUE(wait_for(
        view, "document.readyState === 'interactive' && document.getElementById('__vx_l')"));
    EXPECT_EQ(page(view,
                   "const e = document.getElementById('__vx_l'); const s = getComputedStyle(e);"
                   "return [s.pointerEvents, s.zIndex, s.position, e.textContent];"),
              json({"none", "2147483647", "fixed", "Loading\u2026"}));
    EXPECT_EQ(page(view,
                   "const r = document.getElementById('password').getBoundingClientRect();"
                   "return document.elementFromPoint(r.x + 2, r.y + 2).id;"),
              "password");

    ASSERT_TRUE(wait_for(view, "document.readyState === 'complete'"));
    ASSERT_TRUE(wait_for(view, "!document.getElementById('__vx_l')"));
    EXPECT_EQ(page(view,
                   "return Array.from(document.querySelectorAll('style'))"
                   ".some(s => s.textContent.includes('#__vx_l'));"),
              true)
        << "the style element stays";

    // The site's look-alike entry is its own; ours is out of its reach.
    EXPECT_EQ(page(view,
                   "return !!(window.webkit && window.webkit.messageHandlers &&"
                   " window.webkit.messageHandlers.vormilexAutofill);"),
              false);
    ASSERT_TRUE(
        view.eval(autofill_call_script(R"({"username":"ann@example.com","password":"s3cr\"et"})",
                                       "credentials", false, "127.0.0.1"))
            .ok());
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(m);
        if (!messages.empty()) break;
      }
      std::this_thread::sleep_for(20ms);
    }
    {
      std::lock_guard lock(m);
      ASSERT_EQ(messages.size(), 1u);
      auto called = json::parse(messages[0]);
      EXPECT_EQ(called["kind"], "engine-called");
      EXPECT_EQ(called["passtype"], "credentials");
      EXPECT_EQ(called["fieldNames"], json({"password", "username"}));
      EXPECT_EQ(called["expectedHost"], "127.0.0.1");
    }
    EXPECT_EQ(page(view, "return window.__hostileSaw;"), nullptr);
    EXPECT_EQ(page(view, "return window.__hostileFetches.length;"), 0);
    EXPECT_EQ(page(view, "return window.__hostileStorage;"), json::object());
    EXPECT_EQ(page(view, "return document.body.innerHTML.includes('s3cr');"), false);
  });
}

// The whole launch through the shell: the engine is called only while the
// view shows the credential's own host.
class CredentialViewLaunchWebKit : public CredentialViewWebKit {
 protected:
  UtilityEnv env_for(shell::App& app) {
    UtilityEnv env;
    shell::AppPtr handle = app_;
    env.app_handle = [handle]() -> AppResult<std::optional<shell::AppPtr>> {
      return std::optional<shell::AppPtr>{handle};
    };
    env.send_to_frontend = [this](const std::string& e, const std::string&) {
      std::lock_guard lock(m_);
      events_.push_back(e);
    };
    env.state = std::make_shared<SharedState>();
    env.wait = runtime_wait();
    env.chat_key = [] { return std::string(); };
    (void)app;
    return env;
  }
  std::string site(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(site_->port()) + path;
  }
  static std::string passes_for(const std::string& url) {
    return nlohmann::json{{"data",
                           {{"weburl", url},
                            {"passes",
                             {{{"url", url},
                               {"data", R"({"username":"ann","password":"pw"})"},
                               {"passtype", "credentials"}}}},
                            {"tabid", "1"},
                            {"clientid", "direct"}}}}
        .dump();
  }
  // Log messages (with the kind of refused engine requests).
  std::vector<std::string> logged() {
    std::lock_guard lock(m_);
    return logs_;
  }
  void observe() {
    set_log_observer([this](const LoggedRecord& r) {
      std::lock_guard lock(m_);
      std::string kind =
          r.object && r.object->contains("kind") ? (*r.object)["kind"].get<std::string>() : "";
      logs_.push_back(r.message + (kind.empty() ? "" : " " + kind));
    });
  }
  void TearDown() override {
    set_log_observer(nullptr);
    CredentialViewWebKit::TearDown();
  }

  std::mutex m_;
  std::vector<std::string> events_;
  std::vector<std::string> logs_;
  Runtime runtime_{2, 2};
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(CredentialViewLaunchWebKit, TheCredentialsOwnSiteGetsTheEngineCall) {
  observe();
  run([&](shell::App& app) {
    auto env = env_for(app);
    runtime_.block_on(
        launch_credential_webview(env, passes_for(site("/login.html")), site("/login.html")));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline &&
           !contains(logged(), "credential view engine request refused engine-called")) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(contains(logged(), "credential view engine request refused engine-called"));
    EXPECT_FALSE(contains(logged(), "trigger_autofill_script host mismatch"));
    auto view = app.get_window("launchwebview");
    ASSERT_TRUE(view);
    EXPECT_EQ(page(*view, "return window.__hostileSaw;"), nullptr);
    {
      std::lock_guard lock(m_);
      EXPECT_TRUE(contains(events_, "db-event"));
    }
    ASSERT_TRUE(view->destroy().ok());
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(m_);
    EXPECT_TRUE(contains(events_, "launchwebview-closed"));
  });
}

TEST_F(CredentialViewLaunchWebKit, AfterARedirectToAnotherHostNothingIsCalled) {
  observe();
  run([&](shell::App& app) {
    auto env = env_for(app);
    // The credential is 127.0.0.1's; the site sends the view to localhost.
    runtime_.block_on(
        launch_credential_webview(env, passes_for(site("/login.html")), site("/to-localhost")));
    auto view = app.get_window("launchwebview");
    ASSERT_TRUE(view);
    auto url = view->url();
    ASSERT_TRUE(url.ok());
    EXPECT_NE(url->find("localhost"), std::string::npos) << *url;
    EXPECT_TRUE(contains(logged(), "trigger_autofill_script host mismatch"));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(contains(logged(), "credential view engine request refused engine-called"));
  });
}

}  // namespace
}  // namespace vx::autofill
