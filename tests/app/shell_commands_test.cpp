// The shell's own commands ("plugin:…") through the dispatcher on the
// in-memory shell: every granted name has a body and every body a grant,
// and the bodies act on the windows and facilities they name.
#include "commands/shell_commands.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app_fixture.hpp"
#include "config/capabilities.hpp"
#include "commands/updater_commands.hpp"
#include "program/run.hpp"

namespace vx {
namespace {

using nlohmann::json;
using testing::AppFixture;

// Takes only the names out of the capability table; which windows hold the grants plays no part
// here.
std::set<std::string> granted_names() {
  std::set<std::string> out;
  for (const auto& [name, grants] : build_capability_table("https://updates.example.com"))
    out.insert(name);
  return out;
}

std::set<std::string> handled_names() {
  std::set<std::string> out;
  // insert reports false for a name that is already present, so a name listed twice, in one list
  // or across both, fails here instead of vanishing in the set.
  for (auto& n : commands::shell_command_names()) EXPECT_TRUE(out.insert(n).second) << n;
  for (auto& n : commands::updater_command_names()) EXPECT_TRUE(out.insert(n).second) << n;
  return out;
}

// Gives the names in a that b lacks, in sorted order. The callers compare the list with an empty
// one, so a failure prints the very names that differ.
std::vector<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::vector<std::string> out;
  for (const auto& x : a)
    if (!b.count(x)) out.push_back(x);
  return out;
}

TEST(ShellCommandTableTest, EveryGrantedNameHasABodyAndEveryBodyAGrant) {
  const auto granted = granted_names();
  const auto handled = handled_names();
  // The two differences below can't notice a name that was added or dropped on both sides at once;
  // the fixed total does. It has to be adjusted whenever a command is granted or withdrawn.
  EXPECT_EQ(granted.size(), 124u);
  EXPECT_EQ(minus(granted, handled), std::vector<std::string>{}) << "granted without a body";
  EXPECT_EQ(minus(handled, granted), std::vector<std::string>{}) << "a body without a grant";
}

class ShellCommandsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    // The tests call from both windows, because the grants depend on the label of the calling
    // window.
    for (const char* label : {"main", "utilitybutton"}) open(label);
  }

  void open(const std::string& label) {
    // Makes the helper repeatable: it leaves an existing window alone and brings back one that a
    // command has closed.
    if (app_->get_window(label)) return;
    shell::WindowConfig c;
    c.label = label;
    c.url = shell::WindowUrl::app("index.html");
    ASSERT_TRUE(app_->create_window(c));
  }

  // The window argument is the caller and decides which grants apply; a target window, where a
  // command takes one, goes into args.
  shell::memory::InvokeOutcome call(const std::string& command, json args = json::object(),
                                    const std::string& window = "main") {
    auto out = app_->invoke(window, command, std::move(args));
    EXPECT_TRUE(out.answered) << command;
    return out;
  }
};

// Each name, called by a window its grant lists, is answered by a body of
// ours (an answer or a refusal), never passed back to the shell as unknown.
TEST_F(ShellCommandsTest, EveryGrantedNameIsAnsweredByItsBody) {
  const auto table = build_capability_table("https://updates.example.com");
  const auto updater = commands::updater_command_names();
  int answered = 0;
  for (const auto& [name, grants] : table) {
    // The updater's bodies have their own tests against a fake update host.
    if (std::find(updater.begin(), updater.end(), name) != updater.end()) continue;
    std::string window = "main";
    // The capability of the first grant picks the caller. Names granted to the credential window
    // have to be called from launchwebview, as a call from main would be turned away before
    // reaching its body.
    if (grants.front().capability == "credential-webview") {
      window = "launchwebview";
      shell::WindowConfig c;
      c.label = window;
      c.url = shell::WindowUrl::app("index.html");
      // An earlier command in the loop may have closed this window, so it is looked up anew for
      // each name.
      if (!app_->get_window(window)) {
        ASSERT_TRUE(app_->create_window(c));
      }
    }
    open("main");  // close and destroy take the caller's window away
    // No arguments are passed, so many bodies will refuse. That is fine here: only the two general
    // refusals below count as a failure.
    auto out = call(name, json::object(), window);
    EXPECT_NE(out.value, json("command " + name + " not found")) << name;
    EXPECT_NE(out.value, json({{"InternalError", "command not allowed for this window"}})) << name;
    ++answered;
  }
  // Of the 124 granted names four belong to the updater, which leaves 120. The count also shows
  // when the loop skips more than it should.
  EXPECT_EQ(answered, 120);
}

TEST_F(ShellCommandsTest, GeometryIsInPhysicalPixels) {
  auto main = app_->memory_window("main");
  // At scale 2 a plain size of 720 by 640 counts as physical pixels and becomes 360 by 320 logical
  // ones, and inner_size turns it back into 720 by 640.
  main->set_scale(2);
  EXPECT_TRUE(call("plugin:window|set_size", {{"value", {{"width", 720}, {"height", 640}}}}).ok);
  EXPECT_EQ(main->logical_size(), (shell::LogicalSize{360, 320}));
  EXPECT_EQ(call("plugin:window|inner_size").value, (json{{"width", 720}, {"height", 640}}));
  // A size wrapped in "Logical" is taken as it stands: 100 by 50 stays 100 by 50 despite the scale
  // of 2.
  EXPECT_TRUE(
      call("plugin:window|set_size", {{"value", {{"Logical", {{"width", 100}, {"height", 50}}}}}})
          .ok);
  EXPECT_EQ(main->logical_size(), (shell::LogicalSize{100, 50}));
  // A negative coordinate is valid, as a window may lie to the left of the origin.
  EXPECT_TRUE(call("plugin:window|set_position", {{"value", {{"x", -40}, {"y", 300}}}}).ok);
  EXPECT_EQ(call("plugin:window|outer_position").value, (json{{"x", -40}, {"y", 300}}));

  struct Refusal {
    const char* command;
    json args;
    const char* text;
  };
  // The cases separate kinds of bad input: a missing value, a number out of range, a number given
  // as text, a value of the wrong shape and an unknown window. The texts are compared in full
  // because pages receive them as they are.
  const std::vector<Refusal> refusals = {
      {"plugin:window|set_size", json::object(),
       "invalid args `value` for command `plugin:window|set_size`: command "
       "plugin:window|set_size missing required key value"},
      {"plugin:window|set_size",
       {{"value", {{"width", 0}, {"height", 10}}}},
       "invalid args `value` for command `plugin:window|set_size`: size out of range"},
      {"plugin:window|set_size",
       {{"value", {{"width", "9"}, {"height", 10}}}},
       "invalid args `value` for command `plugin:window|set_size`: expected numbers `width` and "
       "`height`"},
      {"plugin:window|set_position",
       {{"value", {{"x", 1e12}, {"y", 0}}}},
       "invalid args `value` for command `plugin:window|set_position`: position out of range"},
      {"plugin:window|set_position",
       {{"value", 5}},
       "invalid args `value` for command `plugin:window|set_position`: expected an object with "
       "`x` and `y`"},
      {"plugin:window|set_minimizable",
       {{"value", "no"}},
       "invalid args `value` for command `plugin:window|set_minimizable`: invalid type: string "
       "\"no\", expected a boolean"},
      {"plugin:window|show", {{"label", "nosuchwindow"}}, "window not found"},
  };
  for (const auto& r : refusals) {
    auto out = call(r.command, r.args);
    EXPECT_FALSE(out.ok) << r.command << " " << r.args;
    EXPECT_EQ(out.value, json(r.text)) << r.command << " " << r.args;
  }
}

TEST_F(ShellCommandsTest, MonitorsAndTheCursor) {
  shell::Monitor left{"left", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0};
  // Starts where the left monitor ends and covers x from 1920 to 4479 and y from 0 to 1439. The
  // points asked for below sit on these edges.
  shell::Monitor right{"right", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 2.0};
  app_->set_monitors(std::vector<shell::Monitor>{left, right});
  app_->set_primary_monitor(std::optional<shell::Monitor>(left));
  app_->set_cursor_position({2000, 10});
  const json right_json = {
      {"name", "right"},
      {"position", {{"x", 1920}, {"y", 0}}},
      {"size", {{"width", 2560}, {"height", 1440}}},
      {"workArea",
       {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1400}}}}},
      {"scaleFactor", 2.0}};
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1920}, {"y", 1439}}).value, right_json);
  // 4480 is the first column past the right monitor (1920 + 2560). A point on no monitor answers
  // null and is not an error.
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 4480}, {"y", 0}}).value, nullptr);
  EXPECT_EQ(call("plugin:window|cursor_position").value, (json{{"x", 2000}, {"y", 10}}));
  EXPECT_EQ(call("plugin:window|available_monitors").value.size(), 2u);
  EXPECT_EQ(call("plugin:window|primary_monitor").value["name"], "left");
  // The cursor at x = 2000 is on the right monitor, so this answer shows that the current monitor
  // follows the calling window and not the cursor.
  EXPECT_EQ(call("plugin:window|current_monitor").value["name"], "left");
}

TEST_F(ShellCommandsTest, TheTitleBarsOperationsFollowTheWindowsState) {
  auto main = app_->memory_window("main");
  EXPECT_EQ(call("plugin:window|is_minimizable").value, true);
  EXPECT_TRUE(call("plugin:window|set_minimizable", {{"value", false}}).ok);
  EXPECT_EQ(call("plugin:window|is_minimizable").value, false);
  // The flag is enforced by the command too: the call is refused with a text and the window stays
  // as it was.
  auto refused = call("plugin:window|minimize");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "window is not minimizable");
  EXPECT_FALSE(main->minimized());
  EXPECT_TRUE(call("plugin:window|set_minimizable", {{"value", true}}).ok);
  EXPECT_TRUE(call("plugin:window|minimize").ok);
  EXPECT_EQ(call("plugin:window|is_minimized").value, true);

  // Both names do the same toggle, so the first call maximizes the window and the second restores
  // it.
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize").ok);
  EXPECT_EQ(call("plugin:window|is_maximized").value, true);
  EXPECT_TRUE(call("plugin:window|toggle_maximize").ok);
  EXPECT_EQ(call("plugin:window|is_maximized").value, false);
  EXPECT_TRUE(call("plugin:window|start_dragging").ok);
  EXPECT_EQ(main->drags(), 1);
  EXPECT_EQ(call("plugin:window|get_all_windows").value, (json{"main", "utilitybutton"}));
  // The utility button has no maximize grant.
  EXPECT_FALSE(call("plugin:window|maximize", json::object(), "utilitybutton").ok);
}

TEST_F(ShellCommandsTest, PagesBuildWindowsOfOurPagesOnly) {
  struct Case {
    json options;
    const char* refusal;  // nullptr: made
  };
  // The refused cases reuse the label "extra" on purpose. If one of them built its window after
  // all, the last case would fail because the label is taken, so the accepted case has to come
  // last.
  const std::vector<Case> cases = {
      {{{"label", "extra"}, {"url", "https://example.org/"}},
       "windows show only the program's own pages: https://example.org/"},
      {{{"label", "extra"}, {"url", "//example.org/x"}},
       "windows show only the program's own pages: //example.org/x"},
      {{{"label", "extra"}, {"url", "javascript:alert(1)"}},
       "windows show only the program's own pages: javascript:alert(1)"},
      {{{"label", "launchwebview"}}, "window launchwebview is opened by the program only"},
      {{{"label", "main"}}, "a window with label `main` already exists"},
      {{{"label", "extra"}, {"url", "utilityButtonForms.html#/x:y"}, {"width", 300}}, nullptr},
  };
  for (const auto& c : cases) {
    // The caller is the utility button, not the main window, so the label check for "main" meets a
    // window other than the caller.
    auto out = call("plugin:window|create", {{"options", c.options}}, "utilitybutton");
    if (c.refusal) {
      EXPECT_FALSE(out.ok) << c.options;
      EXPECT_EQ(out.value, json(c.refusal)) << c.options;
    } else {
      EXPECT_TRUE(out.ok) << c.options << out.value;
    }
  }
  auto extra = app_->memory_window("extra");
  ASSERT_TRUE(extra);
  // The part after # is kept, and its colon isn't mistaken for the scheme of a foreign address.
  EXPECT_EQ(extra->config().url, shell::WindowUrl::app("utilityButtonForms.html#/x:y"));
  EXPECT_TRUE(extra->config().bridge);
  // A table entry keeps its configuration.
  ASSERT_TRUE(
      call("plugin:window|create", {{"options", {{"label", "utilitybuttonform"}}}}, "utilitybutton")
          .ok);
  EXPECT_EQ(app_->memory_window("utilitybuttonform")->config().url,
            shell::WindowUrl::app("utilityButtonForms.html"));
}

// Sets a variable for the scope, then puts the old value back.
class EnvFor {
 public:
  EnvFor(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~EnvFor() {
    // A variable that was not set before is removed again instead of being left empty, since
    // programs can tell the two apart.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name has to outlive the object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(ShellCommandsTest, PathsAreWorkedOutAsTexts) {
  // Both variables are fixed so that the expected directories don't depend on who runs the test.
  // They are put back in reverse order at the end of the scope.
  EnvFor home("HOME", "/home/u");
  EnvFor config("XDG_CONFIG_HOME", "/home/u/.config");
  struct Case {
    const char* command;
    json args;
    json answer;
    bool ok;
  };
  // The answers come from the text alone, so none of these paths has to exist. For dirname,
  // "/a/b/../c/" is first reduced to "/a/c", whose parent is "/a". In resolve the absolute "/z"
  // discards what came before it, which gives "/z/w". A base directory can be given by number or
  // by name, and a relative part that climbs out of it is refused.
  const std::vector<Case> cases = {
      {"plugin:path|basename", {{"path", "/a/b/log.csv"}}, "log.csv", true},
      {"plugin:path|basename", {{"path", "/a/b/log.csv"}, {"ext", ".csv"}}, "log", true},
      {"plugin:path|basename", {{"path", "/"}}, "path has no file name", false},
      {"plugin:path|dirname", {{"path", "/a/b/../c/"}}, "/a", true},
      {"plugin:path|dirname", {{"path", "/"}}, "path has no parent", false},
      {"plugin:path|extname", {{"path", "x.tar.gz"}}, "gz", true},
      {"plugin:path|extname", {{"path", "README"}}, "path has no extension", false},
      {"plugin:path|is_absolute", {{"path", "a/b"}}, false, true},
      {"plugin:path|normalize", {{"path", "a/./b//../c/"}}, "a/c", true},
      {"plugin:path|normalize", {{"path", ""}}, ".", true},
      {"plugin:path|join", {{"paths", {"/a", "b", "../c.txt"}}}, "/a/c.txt", true},
      {"plugin:path|resolve", {{"paths", {"/x", "y", "/z", "w"}}}, "/z/w", true},
      {"plugin:path|resolve_directory",
       {{"directory", 21}, {"path", "Documents"}},
       "/home/u/Documents",
       true},
      {"plugin:path|resolve_directory", {{"directory", "Config"}}, "/home/u/.config", true},
      {"plugin:path|resolve_directory",
       {{"directory", 21}, {"path", "../../etc"}},
       "path leaves the base directory: ../../etc",
       false},
      {"plugin:path|resolve_directory",
       {{"directory", 99}},
       "base directory not available: 99",
       false},
      {"plugin:path|join",
       {{"paths", "a"}},
       "invalid args `paths` for command `plugin:path|join`: invalid type: string \"a\", "
       "expected a sequence",
       false},
  };
  for (const auto& c : cases) {
    auto out = call(c.command, c.args);
    EXPECT_EQ(out.ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(out.value, c.answer) << c.command << " " << c.args;
  }
}

TEST_F(ShellCommandsTest, EventsFromPagesReachListenersAndPages) {
  std::vector<std::string> heard;
  app_->listen("app-close", [&](const std::string& payload, const std::string& label) {
    heard.push_back(label + ":" + payload);
  });
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "app-close"}, {"payload", "bye"}}).ok);
  // The listener gets the label of the calling window and the text payload without JSON quotes.
  // The check follows without a wait, so the listener has to run before the command answers.
  EXPECT_EQ(heard, std::vector<std::string>{"main:bye"});
  // Empties the record so that the check of "note" isn't mixed with the event before it.
  app_->clear_emitted();
  EXPECT_TRUE(call("plugin:event|emit_to",
                   {{"target", {{"kind", "WebviewWindow"}, {"label", "utilitybutton"}}},
                    {"event", "note"},
                    {"payload", {{"a", 1}}}})
                  .ok);
  auto sent = app_->emitted("note");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "utilitybutton");
  // Unlike the plain text above, an object arrives as compact JSON text.
  EXPECT_EQ(sent[0].payload, R"({"a":1})");
  auto bad = call("plugin:event|emit", {{"event", "bad name"}});
  EXPECT_FALSE(bad.ok);
  // The page gets the shell's own text for a bad event name; here the blank makes it bad.
  EXPECT_EQ(bad.value, shell::kInvalidEventNameText);
  // The number is what a page would hold on to for this listener.
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "db-event"}}).value.is_number());
}

TEST_F(ShellCommandsTest, DesktopFacilitiesAndTheirRefusals) {
  // The tray icon has to exist first; only then does the lookup by "main" give a handle, while an
  // unknown id gives null.
  ASSERT_TRUE(app_->tray().create({}));
  const json rid = call("plugin:tray|get_by_id", {{"id", "main"}}).value;
  EXPECT_EQ(call("plugin:tray|get_by_id", {{"id", "other"}}).value, nullptr);
  EXPECT_TRUE(call("plugin:tray|set_visible", {{"rid", rid}, {"visible", false}}).ok);
  EXPECT_FALSE(app_->memory_tray().visible());
  EXPECT_TRUE(call("plugin:tray|set_title", {{"rid", rid}, {"title", "Vormilex"}}).ok);
  EXPECT_EQ(app_->memory_tray().title(), "Vormilex");
  // 7 stands for a handle that was never handed out, and the command answers with a refusal rather
  // than acting on the one existing icon.
  EXPECT_EQ(call("plugin:tray|set_visible", {{"rid", 7}, {"visible", true}}).value,
            "tray icon not found");
  // These names are granted and have bodies, but the bodies refuse: a page can't remove the tray
  // icon, build a menu or load an image from a path.
  EXPECT_FALSE(call("plugin:tray|remove_by_id", {{"id", "main"}}).ok);
  EXPECT_FALSE(call("plugin:menu|new").ok);
  EXPECT_FALSE(call("plugin:image|from_path", {{"path", "/etc/passwd"}}).ok);

  // A batch becomes one notification per entry, and the body may be left out, as in the second
  // one.
  EXPECT_TRUE(call("plugin:notification|batch",
                   {{"notifications", {{{"title", "a"}, {"body", "1"}}, {{"title", "b"}}}}})
                  .ok);
  EXPECT_EQ(app_->memory_notifier().shown().size(), 2u);
  EXPECT_EQ(call("plugin:notification|permission_state").value, "granted");

  // shell open hands the browser https addresses and mail addresses only.
  struct Case {
    const char* target;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"https://support.vormilex.example/", true},
                                         {"mailto:support@vormilex.example", true},
                                         {"http://example.org/", false},
                                         {"file:///etc/passwd", false},
                                         {"/usr/bin/xterm", false},
                                         {"https://", false},
                                         {"https://host/ with blank", false}}) {
    EXPECT_EQ(call("plugin:shell|open", {{"path", c.target}}).ok, c.ok) << c.target;
  }
  // The opener saw the two accepted targets, unchanged and in order, so the refused ones were
  // stopped before they reached it.
  EXPECT_EQ(app_->memory_opener().opened(),
            (std::vector<std::string>{"https://support.vormilex.example/",
                                      "mailto:support@vormilex.example"}));
}

}  // namespace
}  // namespace vx
