// End to end: the key link over the BlueZ layer, the fake org.bluez with a
// simulated key, and the fake back end, logged in. Every command arrives as a
// page's call does: the in-memory shell's bridge of the main window hands it
// to the program's dispatcher, which reads the typed request and answers; the
// shell records the events and notifications the pages get. No log output of
// any run holds a secret of the login.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "commands/invoke_handler.hpp"
#include "flows/device_registration/registered_device.hpp"
#include "logger/log_capture.hpp"
#include "platform/ble/bluez/bluez_central.hpp"
#include "program/wiring.hpp"
#include "session/app_handle.hpp"
#include "session/page_events.hpp"
#include "commands/invoke_handler.hpp"
#include "session/session_state.hpp"
#include "support/block_on_task.hpp"
#include "support/doubles/memory_app.hpp"
#include "support/fake_bluez.hpp"
#include "support/flow_world.hpp"
#include "support/link_capture.hpp"

namespace vx::bluetooth {
namespace {

using nlohmann::json;
using test_support::bt_event;
using test_support::LinkCapture;

constexpr const char* kKey = "C0:FF:EE:00:00:01";
constexpr const char* kUart = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";
constexpr const char* kMobile = "5551234";
constexpr const char* kToken = "tok-e2e-secret-1";

// Borrowed from BackendEnvironment and valid between its SetUp and TearDown. Static objects must
// not use it, because it is still null while they are built.
vx::testing::FakeBackend* g_backend = nullptr;

// Starts one fake back end for the whole test program. The fixtures share it, so each SetUp has to
// clear what the previous test left there.
class BackendEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    backend_ = vx::testing::FakeBackend::start();
    ASSERT_TRUE(backend_);
    g_backend = backend_.get();
  }
  void TearDown() override {
    // The borrowed pointer is cleared before its owner goes, so it never points at a destroyed
    // back end.
    g_backend = nullptr;
    backend_.reset();
  }

 private:
  std::unique_ptr<vx::testing::FakeBackend> backend_;
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object, so nothing here may delete it; the variable exists to make the call
// happen.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

// Some events carry their data as JSON text inside the JSON: {"a":1} travels as the string
// "{\"a\":1}". Others carry a plain object and go through bt_event directly, so choosing the wrong
// helper makes the comparison fail.
std::string text_event(const std::string& type, const json& data) {
  return bt_event(type, json(data.dump()));
}
// The details are packed twice. For "02", {"value":"02"} becomes a string, and text_event then
// turns the whole data object, with that string in it, into a string again. Without a value the
// details are null.
std::string enroll(bool ok, const char* reason, std::optional<std::string> value) {
  return text_event("enrollresult",
                    {{"commandpurpose", "ENROLL"},
                     {"details", value ? json(json{{"value", *value}}.dump()) : json()},
                     {"enrollsuccess", ok},
                     {"reason", reason}});
}
const std::string kConnected =
    bt_event("deviceConnected", {{"device_name", "vrx-2A41"}, {"is_connected", true}});
const std::string kDisconnected =
    bt_event("deviceDisconnected", {{"device_name", "No Device"}, {"is_connected", false}});
const std::string kFirst = bt_event("blefirstmessage", {{"blefirstmsg", true}});
const json kSent = {{"message", "Command sent"}, {"result", "ok"}};

// Builds the whole chain for each test. A call goes from app_ through the dispatcher to the
// command services in program_, on to the key link and over BlueZ to the fake key; events come
// back through the application handle and are read from app_. Tests change the two far ends, the
// key with key() and the back end with script(), and compare what the pages saw.
class KeyLinkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_backend);
    backend_ = g_backend;
    // The back end outlives the single test, so replies, requests and accounts of the previous one
    // are cleared before this test adds its own account.
    backend_->reset_all();
    // The process id and the counter together make the folder unique, for example
    // vx-ble-e2e-4321-2 for the second test of process 4321, so test programs running side by side
    // do not share files.
    static int n = 0;
    home_ = std::filesystem::temp_directory_path() /
            ("vx-ble-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++n));
    test_support::use_home_folder(home_);
    test_support::create_fresh_main_database();
    test_support::key_channel_without_exchange(*backend_, "platform-e2e");
    backend_->add_account({{"mobileno", kMobile}, {"pass", "p"}, {"token", kToken}});
    bluez_ = test_support::FakeBluez::start();
    ASSERT_TRUE(bluez_);
    bluez_->control(
        {{"op", "add_device"}, {"address", kKey}, {"name", "vrx-2A41"}, {"services", {kUart}}});
    // The runtime and the listener thread; then the program's own hooks,
    // which reach the pages through the application handle.
    capture_ = std::make_unique<LinkCapture>();
    app_ = std::make_shared<shell::memory::MemoryApp>();
    shell::WindowConfig main;
    main.label = "main";
    main.url = shell::WindowUrl::app("index.html");
    ASSERT_TRUE(app_->create_window(main));
    // The application handle is global to the process, so an earlier one is dropped before this
    // test's application is set.
    reset_app_handle_for_tests();
    ASSERT_TRUE(set_app_handle(app_));
    program_ = wire_program();
    // Replaces the program's logout with a counter, so a test can see that a command asked for a
    // logout without the login state changing under it.
    program_->commands.logout = [this](AppHandle, bool) -> Task<void> {
      ++logouts_;
      co_return;
    };
    // The last pointer shares ownership of the whole ProgramEnv but points at its commands member,
    // so the services cannot outlive the object they are part of. The handler below copies this
    // env and so keeps app_ and program_ alive as well.
    commands::CommandEnv env{
        app_, nullptr, nullptr,
        std::shared_ptr<const commands::CommandServices>(program_, &program_->commands)};
    app_->set_invoke_handler(
        [env](shell::Invocation inv) { return commands::invoke_handler(env, std::move(inv)); });
    // The link as the program binds it: page events through the shell, BlueZ,
    // the login's environment; the device commands call it.
    capture_->shape_links(
        [program = program_](KeyLinkEnv& env) {
          // A link event with no payload for the pages is left out here, so the counts in settle()
          // cover just what a page would hear.
          env.events = [](const LinkEvent& e) {
            if (auto payload = page_event_payload(e)) send_to_frontend("bluetoothevent", *payload);
          };
          env.send_desktop_notification = [](const std::string& text) {
            send_desktop_notification(text);
          };
          // Makes a new central at each call, with BlueZ's default options from
          // create_bluez_central.
          env.make_central = [] { return ble::create_bluez_central(); };
          env.login = program->commands.login;
        },
        [program = program_](const std::shared_ptr<KeyLink>& link) {
          // Puts the link where the commands and logout_context look for it. The program is
          // captured by shared pointer, so this stays valid even if the fixture lets go of its own
          // pointer first.
          program->commands.key_link = link;
        });
    // The registered key is remembered for the whole process; left over from an earlier test, it
    // would make the new key look known and no registration would be sent.
    bluetooth_processing::forget_registered_device();
    capture_->renew({std::chrono::milliseconds(10000), std::chrono::milliseconds(300)});
    session::set_user_token(kToken);
    session::set_user_mobileno(kMobile);
    // Read once the login values and the channel key are in place. expect_no_secret_logged()
    // searches the log outputs for these exact strings; the mobile number is not among them.
    secrets_ = {{"login token", kToken}, {"channel key", NETWORKKEY.read()}};
    // Waits until init() has finished, so a test's first command does not run into a start-up
    // still in progress.
    test_support::block_on_task(*get_runtime_handle(), init());
  }

  // The order matters. The bus goes first so that the connect task can end, then the task's stop
  // is awaited, and then the logs are searched, so that lines written during the shutdown are
  // covered too. The application and the program are let go last because the link's hooks use
  // them.
  void TearDown() override {
    if (bluez_) bluez_.reset();  // the bus goes: the connect task's stream ends
    LinkCapture::eventually(
        [] { return link_snapshot().connect_task == ConnectTask::Stopped; });
    capture_->renew();
    session::set_user_token("unknown");
    session::set_user_mobileno("unknown");
    expect_no_secret_logged();
    // The handler's copy of env holds app_, and app_ holds the handler. Clearing it breaks this
    // cycle; otherwise neither would be freed.
    app_->set_invoke_handler(nullptr);
    reset_app_handle_for_tests();
    program_.reset();
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // No secret in any log output, whatever the run did; and the run logged.
  void expect_no_secret_logged() {
    using logger::testing::Output;
    // Without this, the searches below would also pass on a run that logged nothing.
    EXPECT_TRUE(output_.any_contains("BluetoothBackgroundProcess"));
    const std::pair<const char*, Output> outputs[] = {{"console", Output::Console},
                                                      {"CSV file", Output::CsvFile},
                                                      {"log database", Output::LogDatabase},
                                                      {"error report", Output::ErrorReport}};
    for (const auto& [secret_name, secret] : secrets_) {
      for (const auto& [output_name, output] : outputs) {
        SCOPED_TRACE(std::string(secret_name) + " in the " + output_name);
        for (const auto& text : output_.texts(output)) {
          EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
      }
    }
    // The recorder keeps the structured object beside the message, so both are joined before the
    // search; a secret in a field of the object would not show in the message alone.
    for (const auto& record : log_.records()) {
      const std::string text = record.message + (record.object ? record.object->dump() : "");
      for (const auto& [secret_name, secret] : secrets_) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret_name << ": " << text;
      }
    }
  }

  // A page of the main window calls the command; its answer.
  shell::memory::InvokeOutcome call(const std::string& command, json args = json::object()) {
    // An unanswered call is recorded as a failure after at most 20 seconds, and its outcome still
    // goes back to the caller. Tests that expect an error use this method; page() is for answers
    // that must succeed.
    auto out = app_->invoke("main", command, std::move(args), std::chrono::seconds(20));
    EXPECT_TRUE(out.answered) << command;
    return out;
  }
  // The answer's value, which must be a success.
  json page(const std::string& command, json args = json::object()) {
    auto out = call(command, std::move(args));
    EXPECT_TRUE(out.ok) << command << ": " << out.value;
    return out.value;
  }

  // Copies what has been emitted since the last clear_events(), oldest first. Tests clear between
  // steps, so every count given to settle() starts from zero.
  std::vector<test_support::PageEvent> events() {
    std::vector<test_support::PageEvent> out;
    for (auto& e : app_->emitted()) out.push_back({e.event, e.payload});
    return out;
  }
  void clear_events() { app_->clear_emitted(); }
  std::vector<std::string> payloads(const std::string& name) {
    std::vector<std::string> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  std::vector<std::string> notifications() {
    std::vector<std::string> out;
    for (auto& n : app_->memory_notifier().shown()) out.push_back(n.body);
    return out;
  }

  // Events after `n` came and a moment of quiet.
  std::vector<test_support::PageEvent> settle(std::size_t n, int quiet_ms = 400) {
    // The result of the wait is not checked: if fewer than n events came within 15 seconds, the
    // caller's comparison shows it. The quiet time then catches events too many. With n = 0 the
    // wait passes at once, and the pause alone tests that nothing comes.
    LinkCapture::eventually([&] { return events().size() >= n; }, 15000);
    std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    return events();
  }
  std::vector<std::string> bt(const std::vector<test_support::PageEvent>& events) {
    std::vector<std::string> out;
    // Link events become their payload and others just their name, so one list shows the order of
    // both kinds. A "generalevent" in an expected list therefore says nothing about its content.
    for (auto& e : events) out.push_back(e.name == "bluetoothevent" ? e.payload : e.name);
    return out;
  }
  json frames() { return bluez_->control({{"op", "frames"}, {"address", kKey}}); }
  std::vector<std::string> frame_texts() {
    std::vector<std::string> out;
    // Reading the frames also checks them: each must have been accepted by the fake and sent as a
    // write with response.
    for (auto& f : frames()) {
      EXPECT_TRUE(f["ok"].get<bool>()) << f.dump();
      EXPECT_EQ(f["type"], "request");
      out.push_back(f["frame"]);
    }
    return out;
  }
  // Changes just the named settings and leaves the others as they were: after enrolled {1, 2}, a
  // later call with touch alone keeps both fingers. A fault switched on here lasts until it is
  // switched off.
  void key(json settings) {
    settings["op"] = "set";
    settings["address"] = kKey;
    bluez_->control(settings);
  }

  vx::testing::FakeBackend* backend_ = nullptr;
  std::filesystem::path home_;
  std::unique_ptr<test_support::FakeBluez> bluez_;
  std::unique_ptr<LinkCapture> capture_;
  std::shared_ptr<shell::memory::MemoryApp> app_;
  // Atomic because the logout task may run on a runtime thread while the test thread reads the
  // count.
  std::atomic<int> logouts_{0};
  std::shared_ptr<ProgramEnv> program_;
  std::vector<std::pair<const char*, std::string>> secrets_;
  // Both recorders are members, so they exist before SetUp runs and can take in what the set-up
  // logs.
  logger::testing::LogCapture output_;
  vx::testing::LogRecorder log_{test_support::link_log_files()};
};

// Follows one key through its whole life. The steps build on each other: the enrolled finger is
// stored on the back end, the listed record is what the deletion takes, and the reconnect relies
// on the registration made at the start.
TEST_F(KeyLinkEndToEnd, RegisterEnrolCheckDeleteDisconnectReconnect) {
  // Connect: the new key is registered, then announced.
  EXPECT_EQ(page("connecttodevice"), "Connection in progress...");
  auto events = settle(2);
  EXPECT_EQ(bt(events), (std::vector<std::string>{kConnected, kFirst}));
  EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice"),
            std::vector<std::string>{
                R"({"deviceid":"vrx-2A41","devicename":"vrx-2A41","mobileno":"5551234"})"});
  // Two counts together: one row in all, and one row for this key and number. A second, stray row
  // would pass the second count alone.
  EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 1);
  EXPECT_EQ(
      test_support::count_rows_on_pool("Ble WHERE bleid = 'vrx-2A41' AND mobileno = '5551234'"), 1);
  EXPECT_EQ(notifications(), std::vector<std::string>{"Vormilex Biometric Device Connected"});
  clear_events();

  // Enrol LEFT_INDEX on an empty key: its own slot, 2.
  EXPECT_EQ(page("startenrollprocess", {{"fingertoenroll", "LEFT_INDEX"}}), kSent);
  events = settle(5);
  // Five events for one enrolment: the start with slot "02", three progress steps, and an end
  // without a value, which matches the 5 given to settle().
  EXPECT_EQ(bt(events), (std::vector<std::string>{
                            enroll(true, "startenroll", "02"), enroll(true, "progress", "01"),
                            enroll(true, "progress", "02"), enroll(true, "progress", "03"),
                            enroll(true, "fingerenrolled", std::nullopt)}));
  clear_events();

  const json device = {{"mobileno", kMobile}, {"deviceid", "vrx-2A41"}};
  json add = device;
  add["fingerprintslotname"] = "LEFT_INDEX";
  // The page sends the slot as "2", while the key's own events write it as "02"; the back end must
  // receive the form the page sent.
  add["fingerprintid"] = "2";
  auto added = page("adduserfingerprint", add);
  EXPECT_EQ(added["fingerprint"], true);
  EXPECT_EQ(test_support::opened_requests(*backend_, "addfingerprint"),
            std::vector<std::string>{R"({"deviceFingerprintId":"2","deviceid":"vrx-2A41",)"
                                     R"("fingerprintSlot":"LEFT_INDEX","mobileno":"5551234"})"});
  auto listed = page("getuserfingerprint", device);
  ASSERT_EQ(listed["fingerprint"], true) << listed;
  ASSERT_EQ(listed["fingerprints"].size(), 1u) << listed;
  // The list stays texts, which the page reads itself.
  auto record = json::parse(listed["fingerprints"][0].get<std::string>());
  EXPECT_EQ(record["deviceFingerprintId"], "2");
  EXPECT_EQ(record["fingerprintSlot"], "LEFT_INDEX");

  // A check: "authdone" first, then the answer.
  EXPECT_EQ(page("passviewauthcommand"), kSent);
  events = settle(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "generalevent");
  auto authdone = json::parse(events[0].payload);
  EXPECT_EQ(authdone["type"], "authdone");
  EXPECT_TRUE(authdone["data"]["authdone"]["ble"].get<bool>());
  // The comparison is exact, down to the lower-case k that ends the purpose. This success carries
  // its data as an object, whereas the failures below carry it as text.
  EXPECT_EQ(events[1].payload, bt_event("authresponse", {{"authsuccess", true},
                                                         {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                                         {"details", "02"},
                                                         {"reason", nullptr}}));
  clear_events();

  // Deletion with another enrolled finger touched: not matched, still pending.
  key({{"enrolled", {1, 2}}, {"touch", 1}});
  EXPECT_EQ(page("deletefingerauthcommand", {{"fingertodelete", record}}), kSent);
  events = settle(2);
  // The deletion starts with a check of the finger. Finger 1 is enrolled but is not the one in the
  // record, so the answer is a refusal, even though "generalevent" comes first as it does after
  // any matching check in this test.
  EXPECT_EQ(bt(events),
            (std::vector<std::string>{
                "generalevent", text_event("authresponse", {{"authsuccess", false},
                                                            {"commandpurpose", "TODELETEFINGER"},
                                                            {"details", nullptr},
                                                            {"reason", "fingernotmatched"}})}));
  clear_events();
  EXPECT_EQ(page("resetdeleteprocess"),
            (json{{"message", "Delete state reset"}, {"result", "ok"}}));
  // The enrolled fingers are still 1 and 2; now the touch is the finger named in the record. The
  // reset above came first because the refused deletion was still pending.
  key({{"touch", 2}});
  EXPECT_EQ(page("deletefingerauthcommand", {{"fingertodelete", record}}), kSent);
  events = settle(2);
  EXPECT_EQ(bt(events),
            (std::vector<std::string>{
                "generalevent", text_event("fingerdeleted", {{"commandpurpose", "TODELETEFINGER"},
                                                             {"fingerdeleted", true},
                                                             {"reason", nullptr}})}));
  clear_events();
  // Asks the fake key itself: slot 2 is gone and slot 1 was not touched.
  EXPECT_EQ(bluez_->control({{"op", "state"}, {"address", kKey}})["enrolled"], json({1}));
  // Deleting on the key and deleting on the back end are separate steps; this one names the record
  // by its back-end id, not by its slot.
  json remove = device;
  remove["fingerprintslotid"] = record["id"];
  auto removed = page("deleteuserfingerprint", remove);
  // The message is taken from the answer itself, so its wording is left open while the other
  // fields must match exactly.
  EXPECT_EQ(removed, (json{{"fingerprint", false},
                           {"message", removed["message"]},
                           {"fingerprints", json::array()}}));

  // Six writes: 06 and 02 belong to the enrolment, then 03 once for the check and once for each
  // deletion attempt, and 04 for the deletion that matched. There is a single 04, so the refused
  // attempt never sent a delete. Sums hold here too: 02+01+02=05 and 04+01+02=07.
  EXPECT_EQ(frame_texts(), (std::vector<std::string>{":06,00,06@", ":02,01,02,05@", ":03,00,03@",
                                                     ":03,00,03@", ":03,00,03@", ":04,01,02,07@"}));

  EXPECT_EQ(page("disconnectthedevice"), "disconnection in progress...");
  EXPECT_EQ(bt(settle(1)), std::vector<std::string>{kDisconnected});
  clear_events();
  // The answer is a string that holds JSON, not an object, so it is compared with the exact text,
  // including the order of its fields.
  EXPECT_EQ(page("isbleconnected"),
            R"({"blefirstmsg":false,"device_name":"none","is_connected":false})");

  // Again: the registered key is known, nothing is registered again.
  bluez_->control({{"op", "clear_frames"}, {"address", kKey}});
  key({{"touch", 1}});
  EXPECT_EQ(page("connecttodevice"), "Connection in progress...");
  EXPECT_EQ(bt(settle(2)), (std::vector<std::string>{kConnected, kFirst}));
  clear_events();
  EXPECT_EQ(page("passviewauthcommand"), kSent);
  // The check's "generalevent" comes first, so the answer is the last of the two. Finger 1 is the
  // one still enrolled, hence "01".
  EXPECT_EQ(bt(settle(2)).back(), bt_event("authresponse", {{"authsuccess", true},
                                                            {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                                            {"details", "01"},
                                                            {"reason", nullptr}}));
  // The back end was not reset since the first connect, so one request in total means that the
  // reconnect sent none.
  EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(), 1u);
  EXPECT_EQ(frame_texts(), std::vector<std::string>{":03,00,03@"});
  EXPECT_TRUE(output_.any_contains("regbledevice api_response"));
  EXPECT_TRUE(
      output_.any_contains("BluetoothBackgroundProcess write_characteristics Command written:"));
}

// Connects, then waits for the accepted key's two events.
#define CONNECT_AND_ACCEPT()                                                  \
  do {                                                                        \
    EXPECT_EQ(page("connecttodevice"), "Connection in progress...");          \
    EXPECT_EQ(bt(settle(2)), (std::vector<std::string>{kConnected, kFirst})); \
    clear_events();                                                           \
  } while (0)

// Each case has to end the same way: the key is disconnected, no page hears of it, and neither the
// table nor the process remembers it. Just the log text and the number of requests differ.
TEST_F(KeyLinkEndToEnd, RegistrationRefusedOrWithoutLoginLetsTheKeyGo) {
  struct Case {
    const char* name;
    json script;  // the regbledevice reply, null: none
    bool logged_in;
  } cases[] = {
      {"device false",
       json::array(
           {{{"mode", "payload_text"},
             {"text",
              R"({"device":false,"message":"refused","bledeviceid":"","bledevicename":""})"}}}),
       true},
      {"status error", json::array({{{"mode", "status_error"}, {"message", "blocked"}}}), true},
      {"no login", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's reply and its recorded requests, so the count below is 1 or 0 for
    // this case alone.
    backend_->reset();
    if (!c.script.is_null()) backend_->script("regbledevice", c.script);
    session::set_user_token(c.logged_in ? kToken : "unknown");
    session::set_user_mobileno(c.logged_in ? kMobile : "unknown");
    // The answer is the same whether or not the key is accepted, because the command replies
    // before the outcome is known. The result has to be read from the log and from the key's
    // state.
    EXPECT_EQ(page("connecttodevice"), "Connection in progress...");
    ASSERT_TRUE(log_.wait_for(
        "BluetoothBackgroundProcess connect_to_specific_ble_device DeviceConnected " +
        std::string(c.logged_in ? "Error registering device" : "No mobile number found.")));
    ASSERT_TRUE(bluez_->wait_for({{"op", "state"}, {"address", kKey}},
                                 [](const json& st) { return !st["connected"].get<bool>(); }));
    EXPECT_TRUE(bt(settle(0, 300)).empty());
    EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 0);
    EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
    EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(),
              c.logged_in ? 1u : 0u);
    // The first two cases wait for the same text, so a line left from one would end the next wait
    // too early.
    log_.clear();
  }
}

TEST_F(KeyLinkEndToEnd, LogoutLetsTheKeyGoAndTheNextLoginRegistersAgain) {
  CONNECT_AND_ACCEPT();
  ASSERT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(), 1u);
  // The login values are reset before the key is let go, the same order as in the in-flight test
  // below.
  session::reset_login_values();
  // The logout command is replaced by a counter in SetUp, so the test takes the hook that a logout
  // would run and calls it directly.
  auto hooks = logout_context(program_->commands.login, program_->commands.key_link);
  ASSERT_TRUE(hooks.forget_fingerprint_key);
  hooks.forget_fingerprint_key();
  EXPECT_EQ(bt(settle(1)), std::vector<std::string>{kDisconnected});
  clear_events();
  EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
  // A check now finds no key.
  EXPECT_EQ(page("passviewauthcommand"), kSent);
  EXPECT_EQ(
      bt(settle(1)),
      std::vector<std::string>{text_event(
          "commanderror", {{"commandpurpose", "PASSVIEWAUTHCHECk"}, {"reason", "failedtowrite"}})});
  clear_events();
  // The next login; the Ble row is gone with the logout's table clear.
  test_support::exec_on_pool("DELETE FROM Ble");
  session::set_user_token(kToken);
  session::set_user_mobileno(kMobile);
  CONNECT_AND_ACCEPT();
  EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(), 2u);
}

TEST_F(KeyLinkEndToEnd, LogoutDropsARegistrationInFlight) {
  // Holding the reply for one second leaves room for the logout to fall between the request and
  // its answer.
  backend_->script("regbledevice", json::array({{{"mode", "delay"}, {"seconds", 1}}}));
  EXPECT_EQ(page("connecttodevice"), "Connection in progress...");
  // The request is out (the back end holds its answer back): now the logout.
  ASSERT_TRUE(LinkCapture::eventually(
      [&] { return test_support::opened_requests(*backend_, "regbledevice").size() == 1; }));
  session::reset_login_values();
  logout_context(program_->commands.login, program_->commands.key_link).forget_fingerprint_key();
  // The reply does arrive, but after the login it belonged to has ended. It must not create a row
  // or announce the key, which the checks below confirm.
  ASSERT_TRUE(log_.wait_for("regbledevice reply dropped: the login ended", 8000));
  ASSERT_TRUE(bluez_->wait_for({{"op", "state"}, {"address", kKey}},
                               [](const json& st) { return !st["connected"].get<bool>(); }));
  EXPECT_TRUE(bt(settle(0, 300)).empty());
  EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 0);
  EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
}

TEST_F(KeyLinkEndToEnd, GetBleDeviceRewritesTheRowFromTheAnswer) {
  // Registered on the back end: one row, and the key is known.
  CONNECT_AND_ACCEPT();
  auto known = page("getbledevice", {{"mobileno", kMobile}});
  EXPECT_EQ(known, (json{{"device", true},
                         {"message", known["message"]},
                         {"bledeviceid", "vrx-2A41"},
                         {"bledevicename", "vrx-2A41"}}));
  EXPECT_EQ(test_support::count_rows_on_pool("Ble WHERE bleid = 'vrx-2A41'"), 1);
  // An answer of "device": false is a success for the page, yet it must delete the local row and
  // forget the registered key.
  backend_->script(
      "getbledevice",
      json::array(
          {{{"mode", "payload_text"},
            {"text",
             R"({"device":false,"message":"none","bledeviceid":"","bledevicename":""})"}}}));
  EXPECT_EQ(page("getbledevice", {{"mobileno", kMobile}})["device"], false);
  EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 0);
  EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
  // The old row is planted to show the difference between two answers: "no device" clears the
  // table, while a failed request must leave it as it was.
  backend_->script("getbledevice", json::array({{{"mode", "status_error"}, {"message", "down"}}}));
  test_support::exec_on_pool(
      "INSERT INTO Ble (mobileno,isble,bleid) VALUES ('5551234',1,'vrx-OLD')");
  auto failed = call("getbledevice", {{"mobileno", kMobile}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, (json{{"InternalError", "server status error: down"}}));
  EXPECT_EQ(test_support::count_rows_on_pool("Ble WHERE bleid = 'vrx-OLD'"), 1);
  session::set_user_token("unknown");
  auto no_token = call("getbledevice", {{"mobileno", kMobile}});
  EXPECT_FALSE(no_token.ok);
  EXPECT_EQ(no_token.value, (json{{"InternalError", "token not found error"}}));
  // The logout runs apart from the answer, so it is waited for. A count of exactly 1 also shows
  // that the status error before it did not ask for a logout.
  EXPECT_TRUE(LinkCapture::eventually([&] { return logouts_ == 1; }));
  // A request without its argument never reaches the body.
  auto unread = call("getbledevice", {{"mobile", kMobile}});
  EXPECT_FALSE(unread.ok);
  // An argument error is a plain string, not an object with InternalError, because the dispatcher
  // refuses the request while reading it.
  EXPECT_EQ(unread.value,
            "invalid args `mobileno` for command `getbledevice`: command "
            "getbledevice missing required key mobileno");
}

TEST_F(KeyLinkEndToEnd, FingerRecordErrors) {
  // The list holds one text that is valid JSON but has just an id, so the record cannot be read
  // and the whole command fails.
  backend_->script(
      "getfingerprint",
      json::array(
          {{{"mode", "payload_text"},
            {"text", R"({"fingerprint":true,"message":"m","fingerprints":["{\"id\":\"1\"}"]})"}}}));
  const json device = {{"mobileno", kMobile}, {"deviceid", "vrx-2A41"}};
  auto unreadable = call("getuserfingerprint", device);
  EXPECT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.value,
            (json{{"InternalError", "getUserFingerprint Failed to parse fingerprints"}}));
  backend_->script(
      "addfingerprint",
      json::array({{{"mode", "payload_text"},
                    {"text", R"({"fingerprint":false,"message":"m","fingerprints":["x"]})"}}}));
  json add = device;
  add["fingerprintslotname"] = "LEFT_INDEX";
  add["fingerprintid"] = "2";
  // Here the list is passed on as it came: "x" is not JSON, and still the command succeeds, even
  // with "fingerprint": false.
  EXPECT_EQ(page("adduserfingerprint", add)["fingerprints"], json({"x"}));
  session::set_user_token("unknown");
  clear_events();
  json remove = device;
  remove["fingerprintslotid"] = "fp-1";
  auto no_token = call("deleteuserfingerprint", remove);
  EXPECT_FALSE(no_token.ok);
  EXPECT_EQ(no_token.value,
            (json{{"InternalError", "deleteuserfingerprint token not found error"}}));
  // The missing token is noticed before any request goes out: the pages get a logout event, and
  // the count below stays 0.
  EXPECT_EQ(payloads("generalevent"),
            std::vector<std::string>{R"({"data":{"message":"token not found"},"type":"logout"})"});
  EXPECT_EQ(test_support::opened_requests(*backend_, "delfingerprint").size(), 0u);
}

TEST_F(KeyLinkEndToEnd, BusySilenceWriteErrorAndDropOverBluez) {
  CONNECT_AND_ACCEPT();
  key({{"mode", "busy"}});
  EXPECT_EQ(page("passviewauthcommand"), kSent);
  EXPECT_EQ(bt(settle(1)), std::vector<std::string>{text_event(
                               "devicebusy", {{"commandpurpose", "PASSVIEWAUTHCHECk"}})});
  clear_events();
  // With no reply the check stays pending, so the enrolment that follows is refused as busy until
  // resetauthprocess clears it.
  key({{"mode", "silence"}});
  EXPECT_EQ(page("passviewauthcommand"), kSent);
  EXPECT_TRUE(bt(settle(0, 300)).empty());
  EXPECT_EQ(page("startenrollprocess", {{"fingertoenroll", "LEFT_INDEX"}})["message"],
            "Device busy");
  EXPECT_EQ(page("resetauthprocess"), (json{{"message", "Auth state reset"}, {"result", "ok"}}));
  // The reset is answered before the pending command is necessarily cleared, so the state is
  // polled before the next command is sent.
  EXPECT_TRUE(LinkCapture::eventually([] { return pending_command().first == "NONE"; }));
  key({{"mode", "success"}, {"write_error", true}});
  EXPECT_EQ(page("passviewauthcommand"), kSent);
  EXPECT_EQ(
      bt(settle(1)),
      std::vector<std::string>{text_event(
          "commanderror", {{"commandpurpose", "PASSVIEWAUTHCHECk"}, {"reason", "failedtowrite"}})});
  clear_events();
  key({{"write_error", false}, {"drop_mid_enrol", true}});
  EXPECT_EQ(page("startenrollprocess", {{"fingertoenroll", "LEFT_INDEX"}}), kSent);
  auto events = bt(settle(3));
  // Has to be an ASSERT: with fewer events the indexing below would read past the end.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], enroll(true, "startenroll", "02"));
  EXPECT_EQ(events[1], enroll(true, "progress", "01"));
  EXPECT_EQ(events[2], kDisconnected);
  // No reset was called here; the disconnection alone must clear the pending enrolment.
  EXPECT_EQ(pending_command().first, "NONE");
}

TEST_F(KeyLinkEndToEnd, SomeoneElsesDeviceIsLeftConnectedAndBadFramesAreOnlyLogged) {
  constexpr const char* kOther = "C0:FF:EE:00:00:09";
  // The other device offers the same service as the key and differs in name and address, so the
  // service alone must not make the link take it.
  bluez_->control(
      {{"op", "add_device"}, {"address", kOther}, {"name", "speaker"}, {"services", {kUart}}});
  CONNECT_AND_ACCEPT();
  bluez_->control({{"op", "connect_external"}, {"address", kOther}});
  // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong
  // disconnect time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(bluez_->control({{"op", "state"}, {"address", kOther}})["connected"].get<bool>());
  // Queues four bad replies, one for each turn of the loop below.
  key({{"bad_next", {"split", "short", "nonutf8", "badchecksum"}}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(page("passviewauthcommand"), kSent);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A dropped frame does not finish the check, so each turn clears it by hand; otherwise the
    // next one would be refused as busy.
    EXPECT_EQ(page("resetauthprocess"), (json{{"message", "Auth state reset"}, {"result", "ok"}}));
    EXPECT_TRUE(LinkCapture::eventually([] { return pending_command().first == "NONE"; }));
  }
  EXPECT_TRUE(bt(settle(0, 200)).empty());
  // The three counts add up to five log lines for four bad replies, so one reply can be logged
  // more than once.
  EXPECT_EQ(
      log_.count("BluetoothBackgroundProcess listen_for_notifications Malformed frame dropped"),
      3u);
  EXPECT_EQ(log_.count("BluetoothBackgroundProcess listen_for_notifications Received "
                       "string is too short for processing"),
            1u);
  EXPECT_EQ(log_.count("BluetoothBackgroundProcess listen_for_notifications Failed to "
                       "convert received data to string"),
            1u);
  // An unsolicited check reply: no "authdone".
  bluez_->control({{"op", "notify"}, {"address", kKey}, {"frame", ":14,03,00,01,01,19@"}});
  EXPECT_TRUE(
      log_.wait_for("BluetoothBackgroundProcess process_ble_response Unexpected reply dropped"));
  EXPECT_TRUE(bt(settle(0, 200)).empty());
  // After all the dropped frames the link must still accept a command.
  EXPECT_EQ(page("passviewauthcommand"), kSent);
}

TEST_F(KeyLinkEndToEnd, CallsAtOnceThroughTheDispatcher) {
  // Three connects at once: one connection, each event once.
  std::vector<json> connects(3);
  {
    std::vector<std::thread> callers;
    for (auto& answer : connects) callers.emplace_back([&] { answer = page("connecttodevice"); });
    for (auto& t : callers) t.join();
  }
  for (const auto& answer : connects) EXPECT_EQ(answer, "Connection in progress...");
  // The longer quiet time of 800 ms gives a second connection time to show up as extra events.
  EXPECT_EQ(bt(settle(2, 800)), (std::vector<std::string>{kConnected, kFirst}));
  clear_events();
  // Two checks at once: one claim; the other is told the key is busy.
  key({{"enrolled", {1}}, {"touch", 1}});
  std::vector<json> checks(2);
  {
    std::thread a([&] { checks[0] = page("passviewauthcommand"); });
    std::thread b([&] { checks[1] = page("passviewauthcommand"); });
    a.join();
    b.join();
  }
  // Either thread may win, so both lists are sorted before they are compared. One must be accepted
  // and one refused; two equal answers would fail.
  std::vector<json> answers = {
      {{"message", "Command sent"}, {"result", "ok"}},
      {{"message", "Device busy"}, {"reason", "devicebusy"}, {"result", "error"}}};
  std::sort(checks.begin(), checks.end());
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(checks, answers);
  // In whichever order the two calls' events came.
  auto heard = bt(settle(3));
  std::vector<std::string> expected = {
      bt_event("authresponse", {{"authsuccess", true},
                                {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                {"details", "01"},
                                {"reason", nullptr}}),
      text_event("devicebusy", {{"commandpurpose", "PASSVIEWAUTHCHECk"}}), "generalevent"};
  std::sort(heard.begin(), heard.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(heard, expected);
  // A single frame shows that the refused check was stopped before anything was written to the
  // key.
  EXPECT_EQ(frame_texts(), std::vector<std::string>{":03,00,03@"});
}
}  // namespace
}  // namespace vx::bluetooth
