// The credential view in WebKitGTK on a real display, with the engine the
// program ships, on a local site (tests/fakes/credential_view_site): the cover
// shows while the page loads without taking clicks and goes at load; the
// logins are filled through the whole launch; the site's hostile scripts see
// no entry, argument, key or saved state; after a redirect to another host
// nothing is filled; the assisted pass asks the chat service natively and
// fills or skips by its reply; and no log record holds a secret or a full
// page address. Needs DISPLAY (the test runs wrap it in xvfb-run); fails
// without one when CI is set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/script_server.hpp"
#include "platform/shell/linux/linux_app.hpp"
#include "logger/log_record.hpp"
#include "base/runtime/runtime.hpp"
#include "base/runtime/runtime_handle.hpp"
#include "autofill/credential_view.hpp"
#include "program/shell_log.hpp"

namespace vx::autofill {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kUser = "ann@example.com";
constexpr const char* kPassword = "Pw-s3cret!9";
constexpr const char* kCorpId = "ACME-4711";
constexpr const char* kChatKey = "k-test-chat-key-0b1c";

// Every field's value by id (document, open shadow roots, same-origin frames).
constexpr const char* kValuesScript = R"js(
  const out = {};
  const visit = (root) => {
    root.querySelectorAll('input, select').forEach((e) => { out[e.id || e.name] = e.value; });
    root.querySelectorAll('*').forEach((e) => e.shadowRoot && visit(e.shadowRoot));
    root.querySelectorAll('iframe').forEach((f) => {
      try { if (f.contentDocument) visit(f.contentDocument); } catch (x) { /* other origin */ }
    });
  };
  visit(document);
  return out;)js";

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The native side of one corpus page's credential view, as the launch leaves
// it for this host: the saved state is kept, and the engine's own account of
// its passes is taken when it sends one ({"kind":"trace","lines":[...]}).
struct CorpusNative {
  std::mutex m;
  std::condition_variable changed;
  json state = nullptr;
  int saves = 0;
  int clears = 0;
  std::vector<std::string> trace;
};

struct CorpusResult {
  json rows = json::array();
  json tally;
  std::string report;
};

class CredentialViewWebKit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      if (std::getenv("CI") != nullptr) FAIL() << "no display for the credential view";
      GTEST_SKIP() << "no display";
    }
    site_ = std::make_unique<vx::testing::ScriptServer>("credential_view_site/site.py");
    if (!site_->started()) FAIL() << "the local test site did not start";
    shell::LinuxAppOptions o;
    o.report = vx::shell_log_reporter();  // the shell's records, as in the program
    o.info.identifier = "com.kastorvin.vormilex.cvtest" + std::to_string(::getpid());
    o.single_instance = false;
    app_ = shell::make_linux_app(std::move(o));
    // The chat relay's requests run on the process's runtime.
    set_runtime_handle(runtime_);
  }

  // No record of any module holds a credential value, the chat key or a full
  // page address (the site's addresses are logged by origin only).
  void TearDown() override {
    reset_runtime_handle_for_tests();
    for (const auto& r : recorder_.records()) {
      std::string text = r.message + " " + (r.object ? r.object->dump() : "");
      for (const char* secret : {kUser, kPassword, kCorpId, kChatKey, "ann.lee", "Pw!corpus-1"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in the log: " << r.message;
      }
      for (const char* path : {".html", "to-localhost"}) {
        EXPECT_EQ(text.find(path), std::string::npos) << "a full address in the log: " << text;
      }
    }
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

  static json values(shell::Window& w) {
    auto r = w.eval_with_result(kValuesScript);
    return r ? *r : json::object();
  }

  // Waits until every expected field holds its value; gives the last values.
  static json wait_values(shell::Window& w, const json& expected,
                          std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    json v;
    for (;;) {
      v = values(w);
      bool all = true;
      for (const auto& [id, value] : expected.items()) all = all && v.value(id, json()) == value;
      if (all || std::chrono::steady_clock::now() > end) return v;
      std::this_thread::sleep_for(50ms);
    }
  }

  std::string site(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(site_->port()) + path;
  }

  UtilityEnv env() {
    UtilityEnv e;
    shell::AppPtr handle = app_;
    e.app_handle = [handle]() -> AppResult<std::optional<shell::AppPtr>> {
      return std::optional<shell::AppPtr>{handle};
    };
    e.send_to_frontend = [this](const std::string& event, const std::string&) {
      std::lock_guard lock(m_);
      events_.push_back(event);
    };
    e.state = std::make_shared<SharedState>();
    e.wait = runtime_wait();
    e.chat_key = [this] {
      std::lock_guard lock(m_);
      return chat_key_;
    };
    e.chat_url = [this] {
      std::lock_guard lock(m_);
      return chat_url_;
    };
    e.spawn = [this](Task<void> task) { runtime_->spawn(std::move(task), "chat relay"); };
    return e;
  }

  // The launch of the credential view on `path` with a credential of the
  // site's own host.
  shell::WindowPtr launch(shell::App& app, const std::string& path, const json& fields,
                          const std::string& pass_path = "/login.html") {
    json passes = {
        {"data",
         {{"weburl", site(path)},
          {"passes",
           {{{"url", site(pass_path)}, {"data", fields.dump()}, {"passtype", "credentials"}}}},
          {"tabid", "1"},
          {"clientid", "direct"}}}};
    runtime_->block_on(launch_credential_webview(env(), passes.dump(), site(path)));
    return app.get_window(kCredentialViewLabel);
  }

  static json login_fields(json extra = json::object()) {
    json f = {{"username", kUser}, {"password", kPassword}};
    f.update(extra);
    return {{"additionalFields", f}};
  }

  CorpusResult score_corpus(shell::App& app, const std::string& dir, const std::string& title);

  bool heard(const std::string& event) {
    std::lock_guard lock(m_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }

  vx::testing::LogRecorder recorder_;
  std::unique_ptr<vx::testing::ScriptServer> site_;
  shell::AppPtr app_;
  std::mutex m_;
  std::vector<std::string> events_;
  std::string chat_key_;
  std::string chat_url_;
  std::shared_ptr<Runtime> runtime_ = std::make_shared<Runtime>(2, 2);
};

TEST_F(CredentialViewWebKit, CoverShowsWhileLoadingWithoutTakingClicksAndGoesAtLoad) {
  run([&](shell::App& app) {
    auto w = app.create_window(credential_view_config(env(), site("/login.html")));
    ASSERT_TRUE(w) << w.error().message;
    shell::Window& view = **w;
    // The slow image holds the load back: the cover is up and lets clicks through.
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
    // The engine's entry and handler are out of the site's reach.
    EXPECT_EQ(page(view,
                   "return !!(window.webkit && window.webkit.messageHandlers &&"
                   " window.webkit.messageHandlers.vormilexAutofill);"),
              false);
  });
}

// One launch per login page; each is filled through the whole sequence.
TEST_F(CredentialViewWebKit, TheLoginsOfTheTestSiteAreFilled) {
  struct Case {
    const char* path;
    json fields;
    json expected;
    const char* action;  // page-world script run once the launch has ended
  };
  const std::vector<Case> cases = {
      {"/login.html", login_fields(), {{"email", kUser}, {"password", kPassword}}, nullptr},
      {"/two-step.html", login_fields(), {{"email", kUser}, {"password", kPassword}}, nullptr},
      {"/shadow.html", login_fields(), {{"email", kUser}, {"password", kPassword}}, nullptr},
      {"/frame.html", login_fields(), {{"email", kUser}, {"password", kPassword}}, nullptr},
      {"/dates.html",
       login_fields({{"dob", "1990-05-17"}}),
       {{"email", kUser}, {"password", kPassword}, {"dob", "1990-05-17"}, {"bm", ""}},
       nullptr},
      // The modal opens after the run: the watcher runs the fill again.
      {"/modal.html",
       login_fields(),
       {{"email", kUser}, {"password", kPassword}},
       "window.openModal(); return true;"},
  };
  run([&](shell::App& app) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      auto view = launch(app, c.path, c.fields);
      ASSERT_TRUE(view);
      if (c.action) {
        std::this_thread::sleep_for(1500ms);
        page(*view, c.action);
      }
      auto v = wait_values(*view, c.expected);
      for (const auto& [id, value] : c.expected.items())
        EXPECT_EQ(v.value(id, json()), value) << id;
    }
    EXPECT_TRUE(heard("db-event"));
  });
}

TEST_F(CredentialViewWebKit, TheTwoDocumentLoginIsFinishedByTheResumeWithinSevenSeconds) {
  run([&](shell::App& app) {
    auto view = launch(app, "/step1.html", login_fields());
    ASSERT_TRUE(view);
    // The page goes on by itself once the user name is in.
    auto until = std::chrono::steady_clock::now() + 10s;
    std::string url;
    while (std::chrono::steady_clock::now() < until) {
      auto u = view->url();
      if (u && u->find("/step2.html") != std::string::npos) {
        url = *u;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(url.empty()) << "the first step never went on";
    auto loaded = std::chrono::steady_clock::now();
    auto v = wait_values(*view, {{"password", kPassword}}, 7s);
    EXPECT_EQ(v.value("password", ""), kPassword);
    EXPECT_LE(std::chrono::steady_clock::now() - loaded, 7s);
    // Nothing of the pending fill is in the page's own storage.
    EXPECT_EQ(page(*view, "return sessionStorage.length;"), 0);
  });
}

TEST_F(CredentialViewWebKit, TheSitesHostileScriptsSeeNoEntryArgumentKeyOrState) {
  chat_key_ = kChatKey;
  chat_url_ = "https://127.0.0.1:9/unused";
  run([&](shell::App& app) {
    auto view = launch(app, "/login.html", login_fields());
    ASSERT_TRUE(view);
    wait_values(*view, {{"email", kUser}, {"password", kPassword}});
    EXPECT_EQ(values(*view), json({{"email", kUser}, {"password", kPassword}}));
    EXPECT_EQ(page(*view,
                   "return [window.__hostileSaw, window.__hostileFetches.length,"
                   " JSON.stringify(window.__hostileStorage), sessionStorage.length,"
                   " !!(window.webkit && window.webkit.messageHandlers &&"
                   " window.webkit.messageHandlers.vormilexAutofill),"
                   " typeof vxCollectCandidates];"),
              json({nullptr, 0, "{}", 0, false, "undefined"}));
    auto html = page(*view, "return document.documentElement.outerHTML;").get<std::string>();
    EXPECT_EQ(html.find(kChatKey), std::string::npos);
    EXPECT_EQ(html.find("native"), std::string::npos);
  });
}

TEST_F(CredentialViewWebKit, AfterARedirectToAnotherHostNothingIsFilled) {
  run([&](shell::App& app) {
    // The credential is 127.0.0.1's; the site sends the view to localhost.
    auto view = launch(app, "/to-localhost", login_fields());
    ASSERT_TRUE(view);
    auto url = view->url();
    ASSERT_TRUE(url.ok());
    EXPECT_NE(url->find("localhost"), std::string::npos) << *url;
    EXPECT_TRUE(recorder_.has("trigger_autofill_script host mismatch"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(values(*view), json({{"email", ""}, {"password", ""}}));
  });
}

// The assisted pass through the native relay to the chat service fake: the
// request carries the Bearer key and no data value; a usable reply fills the
// field the rules could not place; any other reply fills nothing there, and
// the run goes on (a field they can place, added later, is filled).
TEST_F(CredentialViewWebKit, TheAssistedPassFillsOrSkipsByTheReply) {
  vx::testing::ScriptServer chat("chat_service/chat_service.py");
  ASSERT_TRUE(chat.started());
  ::setenv("VORMILEX_CA_BUNDLE", chat.ca_file().c_str(), 1);
  ::setenv("VORMILEX_CHAT_TIMEOUT_S", "2", 1);
  chat_key_ = kChatKey;
  // The fake keeps what it was asked beside its CA file.
  const std::string recorded_file =
      std::filesystem::path(chat.ca_file()).parent_path().string() + "/recorded.json";
  auto recorded = [&]() {
    auto v = json::parse(read_file(recorded_file), nullptr, false);
    return v.is_array() ? v : json::array();
  };
  struct Case {
    const char* mode;
    bool fills;
  };
  const std::vector<Case> cases = {{"fenced", true},     {"plain", true},    {"nosuccess", false},
                                   {"status500", false}, {"notjson", false}, {"hang", false}};
  run([&](shell::App& app) {
    std::size_t asked = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.mode);
      {
        std::lock_guard lock(m_);
        chat_url_ = chat.base_url() + "/" + c.mode;
      }
      auto view = launch(app, "/assisted.html", login_fields({{"corpid", kCorpId}}));
      ASSERT_TRUE(view);
      auto until = std::chrono::steady_clock::now() + 8s;
      while (recorded().size() == asked && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
      }
      auto requests = recorded();
      ASSERT_EQ(requests.size(), asked + 1) << "the assisted pass asked nothing";
      asked = requests.size();
      const json& request = requests.back();
      EXPECT_EQ(request["authorization"], std::string("Bearer ") + kChatKey);
      EXPECT_EQ(request["content_type"], "application/json");
      EXPECT_EQ(request["body"]["model"], "gpt-4o-mini");
      EXPECT_EQ(request["body"]["temperature"], 0);
      EXPECT_EQ(request["body"]["max_tokens"], 1000);
      ASSERT_EQ(request["body"]["messages"].size(), 2u);
      EXPECT_EQ(request["body"]["messages"][0],
                json({{"role", "system"},
                      {"content",
                       "You are a utility that classifies HTML form elements for autofill "
                       "automation."}}));
      EXPECT_EQ(request["body"]["messages"][1]["role"], "user");
      const std::string body = request["body"].dump();
      for (const char* value : {kUser, kPassword, kCorpId}) {
        EXPECT_EQ(body.find(value), std::string::npos) << "a data value went to the service";
      }
      if (c.fills) {
        auto v = wait_values(*view, {{"pid", kCorpId}}, 5s);
        EXPECT_EQ(v.value("pid", ""), kCorpId);
      } else {
        // Past the time-out of a hung request, and the answer of any other.
        std::this_thread::sleep_for(std::string(c.mode) == "hang" ? 3500ms : 1500ms);
        EXPECT_EQ(values(*view).value("pid", "?"), "");
        page(*view, "window.addLateField(); return true;");
        auto v = wait_values(*view, {{"corporate_id", kCorpId}}, 8s);
        EXPECT_EQ(v.value("corporate_id", ""), kCorpId) << "the run did not go on";
        EXPECT_EQ(v.value("pid", "?"), "");
      }
      auto v = values(*view);
      EXPECT_EQ(v.value("email", ""), kUser);
      EXPECT_EQ(v.value("password", ""), kPassword);
    }
  });
  ::unsetenv("VORMILEX_CHAT_TIMEOUT_S");
}

// A login page corpus of the engine's tests (tests/autofill_engine/pages/<dir>),
// served from 127.0.0.1: each page once in the credential view with the
// engine (assisted pass off) and once in a plain view with the baseline,
// scored and reported by the engine tests' own scoring script.
CorpusResult CredentialViewWebKit::score_corpus(shell::App& app, const std::string& dir,
                                                const std::string& title) {
  CorpusResult result;
  const std::string corpus_dir = std::string(VX_SOURCE_DIR) + "/tests/autofill_engine/pages/" + dir;
  const std::string scoring =
      read_file(std::string(VX_SOURCE_DIR) + "/tests/autofill_engine/corpus_scoring.js");
  EXPECT_FALSE(scoring.empty());
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".html")
      pages.push_back(entry.path().filename().string());
  }
  std::sort(pages.begin(), pages.end());
  const std::string password = "Pw!corpus-1";

  // One plain view for the baseline, sent from page to page, and at the end
  // for the report. It starts on a page of no corpus, so that the first
  // page's load is a load of its own.
  shell::WindowConfig plain;
  plain.label = "baseline";
  plain.url = shell::WindowUrl::external(site("/login.html"));
  plain.width = 1280;
  plain.height = 800;
  plain.incognito = true;
  plain.bridge = false;
  auto base = app.create_window(plain);
  EXPECT_TRUE(base) << (base ? "" : base.error().message);
  if (!base) return result;

  for (const auto& name : pages) {
    SCOPED_TRACE(name);
    const std::string url = site("/" + dir + "/" + name);
    // The page itself, not the document before it.
    const std::string loaded =
        "location.href === " + json(url).dump() + " && document.readyState === 'complete'";
    auto native = std::make_shared<CorpusNative>();
    auto config = credential_view_config(env(), url);
    config.world_handler = [native](std::string message, std::function<void(std::string)> answer) {
      auto m = json::parse(message, nullptr, false);
      const std::string kind = m.is_object() ? m.value("kind", "") : "";
      json reply = {{"ok", true}};
      {
        std::lock_guard lock(native->m);
        if (kind == "state_load") {
          reply = {{"state", native->state}, {"host", "127.0.0.1"}};
        } else if (kind == "state_save") {
          native->state = m.value("state", json());
          ++native->saves;
        } else if (kind == "state_clear") {
          native->state = nullptr;
          ++native->clears;
        } else if (kind == "trace" && m.contains("lines") && m["lines"].is_array()) {
          for (const auto& line : m["lines"])
            if (line.is_string()) native->trace.push_back(line.get<std::string>());
        }
      }
      native->changed.notify_all();
      answer(reply.dump());
    };
    auto view = app.create_window(config);
    EXPECT_TRUE(view) << (view ? "" : view.error().message);
    if (!view) break;
    EXPECT_TRUE(wait_for(**view, loaded));
    auto username = page(**view, scoring + "\nreturn vxCorpusUsername();");
    if (!username.is_string()) username = "ann.lee";
    json fields = {{"additionalFields", {{"username", username}, {"password", password}}}};
    EXPECT_TRUE((*view)->eval(autofill_call_script(fields.dump(), "credentials", false, "127.0.0.1")).ok());
    // The run's manual pass and its retry: the state is cleared once all is
    // filled, or saved a third time (entry, manual pass, retry) when not.
    {
      std::unique_lock lock(native->m);
      native->changed.wait_for(lock, 4s, [&] { return native->clears > 0 || native->saves >= 3; });
    }
    std::this_thread::sleep_for(150ms);  // the fill's own re-checks after the pass
    const std::string score_call = scoring + "\nconst f = vxCorpusFields(); return {score: vxCorpusScore(f, " +
                                   username.dump() + ", " + json(password).dump() +
                                   "), expected: vxCorpusExpected(f)};";
    auto engine = page(**view, score_call);
    (void)(*view)->destroy();

    if (!(*base)->eval("location.href = " + json(url).dump() + ";").ok() ||
        !wait_for(**base, loaded)) {
      ADD_FAILURE() << "the baseline view did not load the page";
      break;
    }
    page(**base, scoring + "\nvxCorpusBaselineFill(" + username.dump() + ", " +
                                           json(password).dump() + "); return true;");
    auto baseline = page(**base, score_call);
    std::lock_guard lock(native->m);
    result.rows.push_back({{"page", name},
                           {"expected", engine.value("expected", json::array())},
                           {"engine", engine.value("score", json::object())},
                           {"baseline", baseline.value("score", json::object())},
                           {"trace", native->trace}});
  }
  auto report = page(
      **base, scoring + "\nreturn vxCorpusReport(" + json(title + ", WebKitGTK").dump() + ", " +
                  result.rows.dump() + ");");
  (void)(*base)->destroy();
  result.report = report.value("text", "");
  result.tally = report.value("tally", json::object());
  std::cout << result.report << "\n";
  std::filesystem::create_directories("test-artefacts");
  std::ofstream("test-artefacts/" + dir + "_webkit.txt") << result.report << "\n";
  return result;
}

int tally_of(const CorpusResult& r, const char* filler, const char* count) {
  return r.tally.contains(filler) ? r.tally[filler].value(count, -1) : -1;
}

TEST_F(CredentialViewWebKit, TheCorpusScoresAtLeastTheBaselineAndNoPasswordLeaks) {
  run([&](shell::App& app) {
    auto r = score_corpus(app, "corpus", "login page corpus");
    ASSERT_GE(r.rows.size(), 30u);
    EXPECT_EQ(tally_of(r, "engine", "leaks"), 0) << "a password outside a password field";
    EXPECT_GE(tally_of(r, "engine", "right"), tally_of(r, "baseline", "right")) << r.report;
  });
}

// Our own pages after the markup families of real sites: the engine fills at
// least as many as the baseline and leaves fewer half-filled, never a password
// outside a password field nor a user name in another form.
TEST_F(CredentialViewWebKit, TheFamiliesScoreAtLeastTheBaselineWithFewerHalfFilledPages) {
  run([&](shell::App& app) {
    auto r = score_corpus(app, "families", "login page families");
    ASSERT_GE(r.rows.size(), 120u);
    EXPECT_EQ(tally_of(r, "engine", "leaks"), 0) << "a password outside a password field";
    EXPECT_EQ(tally_of(r, "engine", "crossForm"), 0) << "a user name in another form";
    EXPECT_GE(tally_of(r, "engine", "right"), tally_of(r, "baseline", "right")) << r.report;
    EXPECT_LT(tally_of(r, "engine", "partial"), tally_of(r, "baseline", "partial")) << r.report;
  });
}

}  // namespace
}  // namespace vx::autofill
