/*
 * Gives the contract tests one way to open a page, let it listen and emit, and read what it heard,
 * whichever shell is under test. The in-memory driver reads the app's own record of sent events.
 * The Linux driver runs scripts in a real page, which collects its events in a global list. A test
 * must call page_listens() before the event is sent, because the Linux page records nothing
 * earlier. Waiting is bounded in both drivers, and page_heard() then returns whatever has arrived.
 */
#include "shell_contract/shell_drivers.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/shell/linux/linux_app.hpp"
#include "support/doubles/memory_app.hpp"
#include "support/shell_runs.hpp"
#include "base/errors/json_text.hpp"
#include "program/shell_log.hpp"

namespace vx::shell::contract {

using namespace std::chrono_literals;
using nlohmann::json;
using test_runs::page_window;

namespace {

class MemoryDriver final : public ShellDriver {
 public:
  // One monitor, as the Xvfb screen of the Linux shell's run.
  AppPtr make() override {
    auto app = std::make_shared<memory::MemoryApp>();
    // The work area is the whole screen, with no panel taken off, so the contract's size and
    // position cases count from 0,0 and 1280x800.
    const Monitor screen{"Xvfb", {0, 0}, {1280, 800}, {0, 0}, {1280, 800}, 1.0};
    app->set_primary_monitor(std::optional<Monitor>(screen));
    app->set_monitors(std::vector<Monitor>{screen});
    return app;
  }

  ShellResult<WindowPtr> open_page(App& app, const std::string& label,
                                   const std::string& page) override {
    return app.create_window(page_window(label, page));
  }

  // Every bridged page of the in-memory shell hears every event sent to it.
  void page_listens(App&, const std::string&, const std::string&) override {}

  PageAnswer page_emits(App& app, const std::string& label, const std::string& event,
                        const std::string& payload) override {
    auto out = controls(app).page_emit(label, event, payload);
    return {out.ok, out.value};
  }

  std::vector<std::string> page_heard(App& app, const std::string& label, const std::string& event,
                                      std::size_t count) override {
    // The outcome of the wait is not looked at: after 2 seconds the list is built from what is
    // there, and the test's comparison shows what is absent.
    controls(app).wait_for_event(event, count, 2s);
    std::vector<std::string> out;
    for (const auto& e : controls(app).emitted(event)) {
      for (const auto& r : e.recipients) {
        // One sent event is one record with all its recipients, so a page counts as having heard
        // it if its label is among them.
        if (r == label) out.push_back(e.payload);
      }
    }
    return out;
  }

 private:
  static memory::ShellTestControls& controls(App& app) {
    // A cast to a reference throws std::bad_cast if the app is not an in-memory one, so a mix-up
    // of driver and app cannot go unnoticed.
    return dynamic_cast<memory::ShellTestControls&>(app);
  }
};

// Failures come back as a JSON string, not as an exception. Callers tell them from real answers by
// the type: page_emits() expects an object, page_heard() an array.
json eval(App& app, const std::string& label, const std::string& body) {
  auto w = app.get_window(label);
  if (!w) return "no window " + label;
  auto r = w->eval_with_result(body);
  return r ? *r : json("eval failed: " + r.error().message);
}

// A text as a script literal.
std::string js_text(const std::string& s) { return vx::compact_json(json(s)); }

class LinuxDriver final : public ShellDriver {
 public:
  AppPtr make() override {
    LinuxAppOptions o;
    o.report = vx::shell_log_reporter();  // the shell's records, as in the program
    // Each app gets an identifier from unique_app_id() and runs without the single-instance rule,
    // so that it does not meet the app of another test.
    o.info.identifier = test_runs::unique_app_id("contract");
    o.single_instance = false;
    return make_linux_app(std::move(o));
  }

  ShellResult<WindowPtr> open_page(App& app, const std::string& label,
                                   const std::string& page) override {
    auto w = app.create_window(page_window(label, page));
    if (!w) return w;
    // The view starts on an empty document: wait for ours, with its bridge.
    const std::string loaded =
        "return document.readyState === 'complete' && location.protocol === 'vormilex:' &&"
        " !!window.__vormilex__;";
    // Up to 200 tries with 25 ms between them, at least 5 seconds. A failed script counts as not
    // loaded yet. The empty first document can already be complete, which is why the protocol and
    // the bridge are asked for too.
    for (int i = 0; i < 200; ++i) {
      auto r = (*w)->eval_with_result(loaded);
      if (r && *r == true) return w;
      std::this_thread::sleep_for(25ms);
    }
    return shell_err("page " + page + " did not load");
  }

  void page_listens(App& app, const std::string& label, const std::string& event) override {
    // The list is emptied before listening starts, so a repeated call begins afresh. The script
    // awaits listen(), so the page is registered before the script ends and an event sent next is
    // not lost.
    eval(app, label,
         "window.__heard = window.__heard || {}; const name = " + js_text(event) +
             "; window.__heard[name] = [];"
             "await window.__vormilex__.listen(name, e => window.__heard[name].push(e.payload));"
             "return 0;");
  }

  PageAnswer page_emits(App& app, const std::string& label, const std::string& event,
                        const std::string& payload) override {
    // Both texts go in as script literals, so quotes in a payload cannot end the string early. An
    // undefined result is turned into null to match the in-memory answer, and a rejection becomes
    // ok = false with the thrown value.
    json got = eval(app, label,
                    "try { const v = await window.__vormilex__.emit(" + js_text(event) + ", " +
                        js_text(payload) +
                        "); return {ok: true, value: v === undefined ? null : v}; }"
                        " catch (e) { return {ok: false, value: e}; }");
    // Not an object means that the script itself did not run; the text from eval() is passed on as
    // the reason.
    if (!got.is_object()) return {false, got};
    return {got.value("ok", false), got.value("value", json())};
  }

  std::vector<std::string> page_heard(App& app, const std::string& label, const std::string& event,
                                      std::size_t count) override {
    const std::string read = "return (window.__heard || {})[" + js_text(event) + "] || [];";
    json heard = json::array();
    for (int i = 0; i < 200; ++i) {
      // An error text is not an array, so it leads to another try, up to 200 times with 10 ms
      // between them.
      heard = eval(app, label, read);
      if (heard.is_array() && heard.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    std::vector<std::string> out;
    if (heard.is_array()) {
      // A payload that is not a string is given as its JSON text, so the test can compare it all
      // the same.
      for (const auto& p : heard) out.push_back(p.is_string() ? p.get<std::string>() : p.dump());
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<ShellDriver> MemoryShell::driver() { return std::make_unique<MemoryDriver>(); }

std::optional<std::string> LinuxShell::missing() {
  // Only an unset variable counts as missing; whether the display answers is not tried here.
  if (std::getenv("DISPLAY") == nullptr) return "no display";
  return std::nullopt;
}

std::unique_ptr<ShellDriver> LinuxShell::driver() { return std::make_unique<LinuxDriver>(); }

}  // namespace vx::shell::contract
