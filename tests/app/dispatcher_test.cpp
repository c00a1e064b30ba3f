/*
 * Sends commands through the in-memory shell the way a page does and checks the answer, the log
 * record and the effect on windows. The fixture installs the handlers and opens three windows;
 * call() names the window a command comes from, because the same command can be granted to one
 * window and refused to another. Tests that need a failing or observable step replace an entry of
 * the shared environment before they call. The plain tests look at the command table alone and
 * need no shell.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

#include "app_fixture.hpp"
#include "commands/command_table.hpp"
#include "program/run.hpp"
#include "platform/folders/folders.hpp"

namespace vx {
namespace {

using testing::AppFixture;

class DispatcherTest : public AppFixture {
 protected:
  // The handlers receive the same environment object that tests alter later, so replacing an entry
  // needs no new install. The form window is not opened here; a test that needs it opens it
  // itself.
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    // These configs are built by hand: the built-in table has no main window, and its
    // launchwebview row has the bridge switched off.
    for (const char* label : {"main", "utilitybutton", "launchwebview"}) {
      shell::WindowConfig c;
      c.label = label;
      c.url = shell::WindowUrl::app("index.html");
      // The bridge stays on here so the dispatcher's own check is what answers.
      ASSERT_TRUE(app_->create_window(c));
    }
  }

  // Runs one command as the given window and returns its outcome. An unanswered call fails the
  // test here, so callers can read ok == false as a real refusal.
  shell::memory::InvokeOutcome call(const std::string& command, nlohmann::json args = {},
                                    const std::string& window = "main") {
    // An empty brace pair makes a null JSON value, not an object. It is turned into an empty
    // object, so a call without arguments still sends an argument object.
    if (args.is_null()) args = nlohmann::json::object();
    auto out = app_->invoke(window, command, std::move(args));
    EXPECT_TRUE(out.answered) << command;
    return out;
  }
};

TEST(CommandTableTest, HoldsTheSixtyTwoCommandsOnce) {
  const auto& table = commands::command_table();
  std::set<std::string> names;
  // The set drops duplicates while the table size counts them, so both being 62 proves that the
  // names are distinct.
  for (const auto& c : table) names.insert(c.name);
  EXPECT_EQ(table.size(), 62u);
  EXPECT_EQ(names.size(), 62u);
  EXPECT_NE(commands::find_command("getsettings"), nullptr);
  // Lookup is by exact name: a different case, a shorter name and a longer name must each find
  // nothing.
  EXPECT_EQ(commands::find_command("GetSettings"), nullptr);
  EXPECT_EQ(commands::find_command("getsetting"), nullptr);
  EXPECT_EQ(commands::find_command("getsettingss"), nullptr);
}

// The first argument that cannot be read decides the text. With sharedusermobile given as [2], the
// answer names that argument although shareddate and the keys after it are absent as well.
TEST_F(DispatcherTest, ArgumentsAreReadInOrderAndRejectedWithTheBridgeText) {
  struct Case {
    const char* command;
    const char* args;
    const char* rejection;
  };
  // The cases cover a missing key, a wrong type, null, a bad element inside a list, a missing
  // field, an unknown variant, a list of the wrong length and a number outside its range.
  const std::vector<Case> cases = {
      {"toggleautostart", R"({})",
       "invalid args `start` for command `toggleautostart`: command toggleautostart missing "
       "required key start"},
      {"toggleautostart", R"({"start":"true"})",
       "invalid args `start` for command `toggleautostart`: invalid type: string \"true\", "
       "expected a boolean"},
      {"toggleautostart", R"({"start":null})",
       "invalid args `start` for command `toggleautostart`: invalid type: null, expected a "
       "boolean"},
      {"performnetworkoperation", R"({"url":"u","payload":"p"})",
       "invalid args `extensionId` for command `performnetworkoperation`: command "
       "performnetworkoperation missing required key extensionId"},
      {"performnetworkoperation", R"({"url":"u","payload":"p","extensionId":"e","token":5})",
       "invalid args `token` for command `performnetworkoperation`: invalid type: integer `5`, "
       "expected a string"},
      {"editcredentials", R"({"uid":"u"})",
       "invalid args `mobileno` for command `editcredentials`: command editcredentials missing "
       "required key mobileno"},
      {"addsharetempcredentials",
       R"({"mobileno":"1","credentialuid":"c","sharedusermobile":"2","shareddate":"d",
           "sharetype":"t","expiredate":"e","credentials":"x"})",
       "invalid args `sharedusermobile` for command `addsharetempcredentials`: invalid type: "
       "string \"2\", expected a sequence"},
      {"addsharetempcredentials", R"({"mobileno":"1","credentialuid":"c","sharedusermobile":[2]})",
       "invalid args `sharedusermobile` for command `addsharetempcredentials`: invalid type: "
       "integer `2`, expected a string"},
      {"loggerfront", R"({"options":{"message":"m","level":"Info","file":"f","lineno":1,
           "is_prod":false}})",
       "invalid args `options` for command `loggerfront`: missing field `is_console`"},
      {"loggerfront", R"({"options":{"message":"m","level":"Loud","file":"f","lineno":1,
           "is_prod":false,"is_console":true}})",
       "invalid args `options` for command `loggerfront`: unknown variant `Loud`, expected one "
       "of `Info`, `Error`, `Warning`, `Success`, `Debug`, `Trace`"},
      {"loggerfront", R"({"options":["m","Info"]})",
       "invalid args `options` for command `loggerfront`: invalid length 2, expected struct "
       "LogMessage with 8 elements"},
      {"senddesktopnotificationfrontrequest", R"({"msg":["x"]})",
       "invalid args `msg` for command `senddesktopnotificationfrontrequest`: invalid type: "
       "sequence, expected a string"},
      {"openutilitybuttonformwindow", R"({"windowtoopen":null})",
       "invalid args `windowtoopen` for command `openutilitybuttonformwindow`: invalid type: "
       "null, expected string or map"},
      {"openutilitybuttonformwindow", R"({"windowtoopen":"Settings"})",
       "invalid args `windowtoopen` for command `openutilitybuttonformwindow`: unknown variant "
       "`Settings`, expected one of `AddNewCredential`, `ListCredentials`, "
       "`GeneratePassword`, `UserDetails`, `BioMetric`"},
      {"deletefingerauthcommand", R"({"fingertodelete":{"id":"1","fingerprintSlot":"2"}})",
       "invalid args `fingertodelete` for command `deletefingerauthcommand`: missing field "
       "`deviceFingerprintId`"},
      {"set_utility_state", R"({"newState":7})",
       "invalid args `newState` for command `set_utility_state`: invalid type: integer `7`, "
       "expected struct UtilityState"},
      {"loggerfront", R"({"options":{"message":"m","level":"Info","file":"f","lineno":-1,
           "is_prod":false,"is_console":true}})",
       "invalid args `options` for command `loggerfront`: invalid value: integer `-1`, expected "
       "u32"},
      {"updatesettings", R"({"appSettings":{"id":1,"systemstart":0}})",
       "invalid args `appSettings` for command `updatesettings`: invalid type: integer `0`, "
       "expected a boolean"},
  };
  for (const auto& c : cases) {
    auto out = call(c.command, nlohmann::json::parse(c.args));
    EXPECT_FALSE(out.ok) << c.command << " " << c.args;
    // A rejected argument is answered with a plain string, unlike a refused window, which gets an
    // object with an InternalError key. The full text is compared, so a change of wording fails
    // here.
    EXPECT_EQ(out.value, nlohmann::json(c.rejection)) << c.command << " " << c.args;
  }
}

// A name the table does not hold gets the shell's own not found text, with the name repeated
// exactly as it was sent.
TEST_F(DispatcherTest, UnknownNamesGoBackToTheShell) {
  for (const char* name : {"GetSettings", "getsetting", "nosuchcommand"}) {
    auto out = call(name);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.value, nlohmann::json(std::string("command ") + name + " not found"));
  }
  // The recorder lives as long as the fixture, so this also shows that the set-up wrote no record.
  EXPECT_TRUE(logs_.records().empty());
}

// The refusal depends on the calling window alone: a command without need of arguments, one that
// gets its mobileno and a shell command are all turned down with the same object.
TEST_F(DispatcherTest, TheCredentialWebviewMayCallNoCommand) {
  for (const char* name : {"getsystemmemory", "getcredentials", "plugin:window|minimize"}) {
    // Cleared in each round so that the record found below belongs to this command and not to the
    // one before.
    logs_.clear();
    auto out = call(name, nlohmann::json::object({{"mobileno", "1"}}), "launchwebview");
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.value,
              (nlohmann::json{{"InternalError", "command not allowed for this window"}}));
    auto rec = logs_.find("invoke_handler command refused for the calling window");
    ASSERT_TRUE(rec) << name;
    EXPECT_EQ(rec->level, LogLevel::Warning);
    // The comparison is exact, so the record may name the command and the window but must not
    // carry the arguments, here the mobileno.
    EXPECT_EQ(rec->object, (nlohmann::json{{"command", name}, {"window_label", "launchwebview"}}));
  }
}

// Grants differ by window: maximize is open to main and refused to utilitybutton, while
// set_position is open to both.
TEST_F(DispatcherTest, ShellCommandsFollowTheCapabilityTables) {
  struct Case {
    const char* window;
    const char* command;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"main", "plugin:window|maximize", false},
      {"utilitybutton", "plugin:window|maximize", true},  // main windows only
      {"utilitybutton", "plugin:window|set_position", false},
      {"main", "plugin:window|set_position", false},
      {"main", "plugin:clipboard-manager|read_text", true},  // granted to nobody
      {"main", "plugin:shell|execute", true},
      {"launchwebview", "plugin:notification|is_permission_granted", false},
  };
  const nlohmann::json refused = {{"InternalError", "command not allowed for this window"}};
  for (const auto& c : cases) {
    auto out = call(c.command, {}, c.window);
    if (c.refused) {
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.value, refused) << c.window << " " << c.command;
    } else {
      // Only the refusal is ruled out, not every error. The calls carry no arguments, so a granted
      // set_position may still fail for want of its coordinates.
      EXPECT_NE(out.value, refused) << c.window << " " << c.command;
    }
  }
  // A granted command that has no meaning here is refused by its own body.
  EXPECT_EQ(call("plugin:menu|popup").value,
            nlohmann::json("menus are not available to pages: the program's only menu is its "
                           "tray menu"));
}

// Each change is checked on the window object or through a second command, so a call that merely
// answers ok without acting would be noticed. The version comes from the context the handlers were
// installed with.
TEST_F(DispatcherTest, GrantedShellCommandsActOnTheCallingWindow) {
  auto main = app_->memory_window("main");
  EXPECT_TRUE(call("plugin:window|hide").ok);
  EXPECT_FALSE(main->visible());
  EXPECT_EQ(call("plugin:window|is_visible").value, false);
  EXPECT_TRUE(call("plugin:window|show").ok);
  EXPECT_TRUE(main->visible());
  EXPECT_TRUE(call("plugin:window|toggle_maximize").ok);
  EXPECT_EQ(call("plugin:window|is_maximized").value, true);
  EXPECT_EQ(call("plugin:app|version").value, "2.1.0-release.20260402.33");
  // The utility pages show and hide other windows by label.
  EXPECT_TRUE(call("plugin:window|hide", {{"label", "main"}}, "utilitybutton").ok);
  EXPECT_FALSE(main->visible());
}

// At scale 2 the figures must come back unscaled: a width of 104 stays 104 and does not become 52
// or 208. The position leaves 100 pixels free on both sides, as 2356 + 104 = 2460 of 2560 and 1396
// + 104 = 1500 of 1600.
TEST_F(DispatcherTest, UtilityPagesPlaceTheirWindowInPhysicalPixels) {
  auto button = app_->memory_window("utilitybutton");
  button->set_scale(2.0);
  shell::Monitor m;
  m.name = "test";
  m.position = {0, 0};
  m.size = {2560, 1600};
  m.scale_factor = 2.0;
  app_->set_primary_monitor(std::optional<shell::Monitor>(m));
  auto mon = call("plugin:window|current_monitor", {}, "utilitybutton");
  ASSERT_TRUE(mon.ok);
  // The test sets no work area on the monitor, and the answer still carries the key, filled with
  // zeros.
  EXPECT_EQ(mon.value,
            (nlohmann::json{{"name", "test"},
                            {"position", {{"x", 0}, {"y", 0}}},
                            {"size", {{"width", 2560}, {"height", 1600}}},
                            {"scaleFactor", 2.0},
                            {"workArea",
                             {{"position", {{"x", 0}, {"y", 0}}},
                              {"size", {{"width", 0}, {"height", 0}}}}}}));
  ASSERT_TRUE(
      call("plugin:window|set_size", {{"width", 104}, {"height", 104}}, "utilitybutton").ok);
  ASSERT_TRUE(call("plugin:window|set_position", {{"x", 2356}, {"y", 1396}}, "utilitybutton").ok);
  EXPECT_EQ(call("plugin:window|outer_size", {}, "utilitybutton").value,
            (nlohmann::json{{"width", 104}, {"height", 104}}));
  EXPECT_EQ(call("plugin:window|outer_position", {}, "utilitybutton").value,
            (nlohmann::json{{"x", 2356}, {"y", 1396}}));
  // With no monitor known the answer is null, so a page has to expect that instead of an object.
  app_->set_primary_monitor(std::optional<shell::Monitor>());
  EXPECT_TRUE(call("plugin:window|current_monitor", {}, "utilitybutton").value.is_null());
}

// Each permitted call emits one event, so the two callers give two. The refused third call must
// leave that count unchanged.
TEST_F(DispatcherTest, CredentialRefreshTellsThePagesFromTheFormWindowOrMain) {
  open_utility_form_window();
  for (const char* window : {"utilitybuttonform", "main"}) {
    auto out = call("getcredentialsrefresh", {}, window);
    ASSERT_TRUE(out.ok) << window;
    EXPECT_TRUE(out.value.is_null());
  }
  auto sent = app_->emitted("generalevent");
  ASSERT_EQ(sent.size(), 2u);
  // The payload is JSON text and is compared as such. Its keys stand in alphabetical order,
  // because the JSON library sorts the keys of an object.
  EXPECT_EQ(sent[0].payload, R"({"data":{"refreshed":true},"type":"credentials_refreshed"})");
  auto refused = call("getcredentialsrefresh", {}, "utilitybutton");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            (nlohmann::json{{"InternalError", "command not allowed for this window"}}));
  EXPECT_EQ(app_->emitted("generalevent").size(), 2u);
}

TEST_F(DispatcherTest, ScopedShellCommandsCheckTheirArgument) {
  // The handlers are installed a second time because the install in SetUp ran before the variable
  // was set.
  setenv("VORMILEX_UPDATE_HOST", "https://updates.example.com", 1);
  install_app_handlers(app_, build_application_context(), testing::test_env());
  const std::string downloads = folders::download_folder().string();
  // The opener opens only an existing plain file of the download folder.
  std::ofstream(downloads + "/log.csv") << "when,what\n";
  struct Case {
    const char* command;
    nlohmann::json args;
    bool ok;
  };
  // Beginning with the right text is not enough. The host updates.example.com.evil.org fails
  // because the scope has a slash directly after the host, and the path with /../ fails although
  // it begins with the download folder.
  const std::vector<Case> cases = {
      {"plugin:opener|open_url", {{"url", "https://updates.example.com/utility/x.zip"}}, true},
      {"plugin:opener|open_url", {{"url", "https://updates.example.com.evil.org/x"}}, false},
      {"plugin:opener|open_url", {{"url", "https://other.example.com/"}}, false},
      {"plugin:opener|open_path", {{"path", "/etc/passwd"}}, false},
      {"plugin:opener|open_path", {{"path", downloads + "/../x"}}, false},
      {"plugin:opener|open_path", {{"path", downloads + "/log.csv"}}, true},
  };
  for (const auto& c : cases) {
    auto out = call(c.command, c.args, "utilitybutton");
    EXPECT_EQ(out.ok, c.ok) << c.command << " " << c.args << " " << out.value;
  }
  // Two of the six cases are permitted, one address and one file, so a count of two shows that a
  // refused call opens nothing.
  EXPECT_EQ(app_->memory_opener().opened().size(), 2u);
  // The environment belongs to the whole process, so the variable must not stay for later tests.
  // The loop uses EXPECT, which lets this line run even after a failed case.
  unsetenv("VORMILEX_UPDATE_HOST");
}

TEST(CommandTableTest, EveryCommandHasOneBodyAndOneName) {
  std::set<std::string> names;
  for (const auto& entry : commands::command_table()) {
    // Comparing the two null checks for inequality demands that exactly one of the bodies is set:
    // an entry with both or with neither fails.
    EXPECT_NE(entry.now == nullptr, entry.task == nullptr) << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  }
  EXPECT_EQ(names.size(), 62u);
}

TEST_F(DispatcherTest, DeviceCommandsReachTheKeyLink) {
  auto out = call("isbleconnected");
  ASSERT_TRUE(out.ok) << out.value;
  // This answer is a JSON string that itself contains JSON text, so the key order matters. The
  // answer of resetdeleteprocess below is a real object.
  EXPECT_EQ(out.value, R"({"blefirstmsg":false,"device_name":"none","is_connected":false})");
  // A finger record without its slot is refused before the command runs.
  out = call("deletefingerauthcommand",
             {{"fingertodelete", {{"id", "7"}, {"deviceFingerprintId", "3"}}}});
  EXPECT_FALSE(out.ok);
  out = call("resetdeleteprocess");
  EXPECT_EQ(out.value, (nlohmann::json{{"message", "Delete state reset"}, {"result", "ok"}}));
}

TEST_F(DispatcherTest, LoginAndCredentialCommandsReachTheirFlows) {
  auto authdone = call("getauthdone");
  ASSERT_TRUE(authdone.ok) << authdone.value;
  // In a new environment neither factor is done, and the two times are null rather than zero or
  // absent.
  EXPECT_EQ(authdone.value,
            (nlohmann::json{
                {"ble", false}, {"bletime", nullptr}, {"mkey", false}, {"mkeytime", nullptr}}));
  // Nobody is logged in: the flow answers its own error, not the build's.
  auto creds = call("getcredentials", {{"mobileno", "+4915100000"}});
  EXPECT_FALSE(creds.ok);
  ASSERT_TRUE(creds.value.is_object()) << creds.value;
  // Which error it is stays open. It only has to be an object with one key, the error's name, and
  // not the placeholder text below.
  EXPECT_EQ(creds.value.size(), 1u);
  EXPECT_NE(creds.value, (nlohmann::json{{"InternalError", "not available in this build"}}));
}

TEST_F(DispatcherTest, UtilityStateStartsAsTheInitialStateAndIsReplacedWhole) {
  // The surplus argument shows that keys the command does not know are passed over and do not lead
  // to a rejection.
  auto first = call("get_utility_state", {{"ignored", 1}});
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value["maxAuthTime"], 2);
  EXPECT_EQ(first.value["chromeSessionPasses"], nlohmann::json::array());
  // Presence is checked before the value, because reading a missing key with [] on a JSON object
  // that is not const inserts it as null. The null check alone would pass for an absent key.
  EXPECT_TRUE(first.value.contains("personalInfo"));
  EXPECT_TRUE(first.value["personalInfo"].is_null());
  EXPECT_EQ(first.value.size(), 18u);

  // The change is made on a full copy, since the command replaces the whole state and does not
  // merge single fields.
  auto next = first.value;
  next["phone"] = "+4915100000";
  next["currentTabUrl"] = "https://example.org";  // the pages' own extra key is dropped
  ASSERT_TRUE(call("set_utility_state", {{"newState", next}}).ok);
  auto sent = app_->emitted("utility_state_updated");
  ASSERT_EQ(sent.size(), 1u);
  // The new state is also sent out as an event whose payload is JSON text, so it is parsed before
  // the field is compared.
  EXPECT_EQ(nlohmann::json::parse(sent[0].payload)["phone"], "+4915100000");
  auto now = call("get_utility_state");
  EXPECT_EQ(now.value["phone"], "+4915100000");
  EXPECT_FALSE(now.value.contains("currentTabUrl"));
  ASSERT_TRUE(call("set_utility_state", {{"newState", first.value}}).ok);  // leave it as found
}

TEST_F(DispatcherTest, SystemMemoryAnswersUsedBytesAsDecimalText) {
  // The figures are the total and what is left of it, so the used amount is 8000000000 -
  // 3000000000 = 5000000000. The page gets it as text, while the log record keeps numbers.
  app_->memory_system().set_memory({8000000000ull, 3000000000ull});
  auto out = call("getsystemmemory");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.value, nlohmann::json("5000000000"));
  auto rec = logs_.find("front_commands getsystemmemory ");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->object,
            (nlohmann::json{{"total_memory", 8000000000ull}, {"used_memory", 5000000000ull}}));
  // The record names the module's folder, not the source file.
  EXPECT_EQ(rec->file, "src/front_commands");
}

TEST_F(DispatcherTest, ToggleAutostartAnswersNull) {
  auto out = call("toggleautostart", {{"start", true}});
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
  EXPECT_TRUE(app_->memory_autostart().enabled());
}

TEST_F(DispatcherTest, LoggerFrontHandsTheRecordToTheWriter) {
  static std::promise<LogMessage> written;
  // A promise can be set only once, so a new one is put in place for each run of the test in the
  // same process.
  written = {};
  testing::test_env()->commands.log_write = [](LogMessage m) -> Task<void> {
    written.set_value(std::move(m));
    co_return;
  };
  // The options may come as a list instead of an object. The eight values are then read by
  // position, with the extra object third, the file fifth, the line sixth and the two flags last.
  auto out = call("loggerfront",
                  {{"options", nlohmann::json::array({"Vault saved", "Warning",
                                                      nlohmann::json::object({{"n", 2}}), nullptr,
                                                      "vault.tsx", 12, true, false})}});
  ASSERT_TRUE(out.ok) << out.value;
  EXPECT_TRUE(out.value.is_null());
  auto f = written.get_future();
  // The write may still be under way when the page has its answer, so the test waits for it, with
  // a limit that keeps a lost record from hanging the run.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto m = f.get();
  EXPECT_EQ(m.message, "Vault saved");
  EXPECT_EQ(m.level, LogLevel::Warning);
  EXPECT_EQ(m.object, (nlohmann::json{{"n", 2}}));
  EXPECT_EQ(m.file, "vault.tsx");
  EXPECT_EQ(m.lineno, 12u);
  EXPECT_TRUE(m.is_prod);
  EXPECT_FALSE(m.is_console);
}

TEST_F(DispatcherTest, NotificationRequestShowsThePageText) {
  auto out = call("senddesktopnotificationfrontrequest", {{"msg", "Copied"}});
  ASSERT_TRUE(out.ok);
  auto shown = app_->memory_notifier().shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].body, "Copied");
}

// The replaced read and create share one row. The first call finds none and creates it, the second
// finds it, so the counter must stay at 1 while the window follows the flag.
TEST_F(DispatcherTest, StartInitProcessMakesTheSettingsRowAndAppliesTheMainWindowFlag) {
  static std::atomic<int> created{0};
  static std::optional<AppSettings> row;
  // Static variables keep their values between runs, so both are put back before the replaced
  // functions can use them.
  created = 0;
  row.reset();
  testing::test_env()->commands.read_app_settings =
      []() -> Task<AppResult<std::optional<AppSettings>>> { co_return row; };
  testing::test_env()->commands.create_app_settings = []() -> Task<AppResult<AppSettings>> {
    ++created;
    row = AppSettings{1, false, false, 2, false, false};
    co_return *row;
  };
  auto main = app_->memory_window("main");
  // Hidden first, so that a visible window afterwards can only be the work of the command.
  ASSERT_TRUE(main->hide());

  auto out = call("startinitprocess");
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
  EXPECT_EQ(created.load(), 1);
  EXPECT_TRUE(main->visible());

  // Changes the stored row directly. The second call must read it again and hide the window, not
  // reuse what it saw before.
  row->main_window_hidden = true;
  out = call("startinitprocess");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(created.load(), 1);
  EXPECT_FALSE(main->visible());
}

TEST_F(DispatcherTest, StartInitProcessReportsAFailedSettingsRead) {
  testing::test_env()->commands.read_app_settings =
      []() -> Task<AppResult<std::optional<AppSettings>>> {
    co_return err(AppError::internal("Pool not initialized"));
  };
  auto out = call("startinitprocess");
  EXPECT_FALSE(out.ok);
  // The inner error is not passed on as it is. Its debug text, spread over three lines, follows
  // the name of the failed step and a comma inside a new InternalError, so the page can tell which
  // step failed.
  EXPECT_EQ(out.value, (nlohmann::json{{"InternalError",
                                        "init_setup error app_settings_result,InternalError(\n"
                                        "    \"Pool not initialized\",\n)"}}));
  EXPECT_TRUE(logs_.has("init_setup app_settings_result Error"));
}

TEST_F(DispatcherTest, StartInitProcessReportsAFailedDefaultRowAndStopsWithoutAHandle) {
  // One switch lets the same replaced function fail in the first half and succeed in the second.
  static bool create_fails;
  create_fails = true;
  testing::test_env()->commands.read_app_settings =
      []() -> Task<AppResult<std::optional<AppSettings>>> {
    // The read succeeds but holds no row, which is not an error. Each call therefore goes on to
    // create the default row.
    co_return std::optional<AppSettings>{};
  };
  testing::test_env()->commands.create_app_settings = []() -> Task<AppResult<AppSettings>> {
    if (create_fails) co_return err(AppError::internal("disk full"));
    co_return AppSettings{1, true, false, 2, false, false};
  };
  auto out = call("startinitprocess");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value,
            (nlohmann::json{{"InternalError",
                             "init_setup error default_app_create_result,InternalError(\n"
                             "    \"disk full\",\n)"}}));
  EXPECT_TRUE(logs_.has("init_setup default_app_create_result Error"));

  // Without an application handle no window is touched and the answer is null.
  create_fails = false;
  auto main = app_->memory_window("main");
  ASSERT_TRUE(main->show());
  // Only the global handle is dropped. The fixture keeps its own pointer to the shell, so the
  // command can still be called and the window still be inspected.
  reset_app_handle_for_tests();
  out = call("startinitprocess");
  ASSERT_TRUE(out.ok) << out.value;
  EXPECT_TRUE(out.value.is_null());
  EXPECT_TRUE(main->visible()) << "the stored row says hidden, but no handle is held";
}

// The logout is replaced by a function that hands its notify flag to a promise. The pages' logout
// must pass false.
TEST_F(DispatcherTest, LogoutFromThePagesAnswersAtOnceAndDoesNotAnnounceItself) {
  static std::promise<bool>* announced;
  std::promise<bool> started;
  // The lambda reaches the local promise through this static pointer. The promise must outlive the
  // started task's use of it, which the wait below ensures when the flag arrives in time.
  announced = &started;
  testing::test_env()->commands.logout = [](AppHandle, bool notify) -> Task<void> {
    announced->set_value(notify);
    co_return;
  };
  auto out = call("logout_frontend");
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.value.is_null());
  auto flag = started.get_future();
  // The command answers without waiting for the logout, so the flag may arrive after the answer.
  // Checking for ready first keeps get() from blocking for ever.
  ASSERT_EQ(flag.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(flag.get());
}

}  // namespace
}  // namespace vx
