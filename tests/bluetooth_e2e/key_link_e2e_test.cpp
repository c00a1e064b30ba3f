// End to end: the key link over the BlueZ layer, the fake org.bluez with a
// simulated key, and the fake back end, logged in, through the command bodies.
#include <gtest/gtest.h>

#include <thread>

#include "api_db_processing/bluetooth_processing/registered_device.hpp"
#include "bluetooth/bluetooth_background_process/device_commands.hpp"
#include "bluetooth/bluetooth_background_process/link_operations.hpp"
#include "bluetooth/bluetooth_background_process/link_state.hpp"
#include "frontend_requests/session_state.hpp"
#include "platform/ble/bluez/bluez_central.hpp"
#include "support/block_on_task.hpp"
#include "support/fake_bluez.hpp"
#include "support/flow_world.hpp"
#include "support/link_capture.hpp"
#include "utils/logger/log_capture.hpp"

namespace vx::bluetooth {
namespace {

using nlohmann::json;
using test_support::bt_event;
using test_support::LinkCapture;

constexpr const char* kKey = "C0:FF:EE:00:00:01";
constexpr const char* kUart = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";
constexpr const char* kMobile = "5551234";
constexpr const char* kToken = "tok-e2e-secret-1";

vx::testing::FakeBackend* g_backend = nullptr;

class BackendEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    backend_ = vx::testing::FakeBackend::start();
    ASSERT_TRUE(backend_);
    g_backend = backend_.get();
  }
  void TearDown() override {
    g_backend = nullptr;
    backend_.reset();
  }

 private:
  std::unique_ptr<vx::testing::FakeBackend> backend_;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

std::string text_event(const std::string& type, const json& data) {
  return bt_event(type, json(data.dump()));
}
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

// resetauthprocess's hook, as the login flow runs it.
Task<bool> login_reset_hook() {
  co_await reset_command_purpose();
  co_return pending_command().first == "NONE";
}

class KeyLinkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_backend);
    backend_ = g_backend;
    backend_->reset_all();
    static int n = 0;
    test_support::use_home_folder(
        std::filesystem::temp_directory_path() /
        ("vx-ble-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++n)));
    test_support::create_fresh_main_database();
    test_support::key_channel_without_exchange(*backend_, "platform-e2e");
    backend_->add_account({{"mobileno", kMobile}, {"pass", "p"}, {"token", kToken}});
    bluez_ = test_support::FakeBluez::start();
    ASSERT_TRUE(bluez_);
    bluez_->control(
        {{"op", "add_device"}, {"address", kKey}, {"name", "vrx-2A41"}, {"services", {kUart}}});
    capture_ = std::make_unique<LinkCapture>();
    capture_->make_central = [] { return ble::create_bluez_central(); };
    reset_link_state_for_tests();
    bluetooth_processing::forget_registered_device();
    install_fingerprint_logout_hook();
    set_link_settings({std::chrono::milliseconds(10000), std::chrono::milliseconds(300)});
    session::set_user_token(kToken);
    session::set_user_mobileno(kMobile);
    test_support::block_on_task(*get_runtime_handle(), init());
  }

  void TearDown() override {
    if (bluez_) bluez_.reset();  // the bus goes: the connect task's stream ends
    LinkCapture::eventually([] {
      auto& s = link_state();
      std::lock_guard lock(s.mutex);
      return !s.connect_task_running;
    });
    reset_link_state_for_tests();
    session::set_user_token("unknown");
    session::set_user_mobileno("unknown");
  }

  template <class T>
  T run(Task<T> task) {
    return test_support::block_on_task(*get_runtime_handle(), std::move(task));
  }

  // Events after `n` came and a moment of quiet.
  std::vector<test_support::PageEvent> settle(std::size_t n, int quiet_ms = 400) {
    LinkCapture::eventually([&] { return capture_->events().size() >= n; }, 15000);
    std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    return capture_->events();
  }
  std::vector<std::string> bt(const std::vector<test_support::PageEvent>& events) {
    std::vector<std::string> out;
    for (auto& e : events) out.push_back(e.name == "bluetoothevent" ? e.payload : e.name);
    return out;
  }
  json frames() { return bluez_->control({{"op", "frames"}, {"address", kKey}}); }
  std::vector<std::string> frame_texts() {
    std::vector<std::string> out;
    for (auto& f : frames()) {
      EXPECT_TRUE(f["ok"].get<bool>()) << f.dump();
      EXPECT_EQ(f["type"], "request");
      out.push_back(f["frame"]);
    }
    return out;
  }
  void key(json settings) {
    settings["op"] = "set";
    settings["address"] = kKey;
    bluez_->control(settings);
  }

  vx::testing::FakeBackend* backend_ = nullptr;
  std::unique_ptr<test_support::FakeBluez> bluez_;
  std::unique_ptr<LinkCapture> capture_;
};

TEST_F(KeyLinkEndToEnd, RegisterEnrolCheckDeleteDisconnectReconnect) {
  logger::testing::LogCapture log_output;
  // Connect: the new key is registered, then announced.
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  auto events = settle(2);
  EXPECT_EQ(bt(events), (std::vector<std::string>{kConnected, kFirst}));
  EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice"),
            std::vector<std::string>{
                R"({"deviceid":"vrx-2A41","devicename":"vrx-2A41","mobileno":"5551234"})"});
  EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 1);
  EXPECT_EQ(
      test_support::count_rows_on_pool("Ble WHERE bleid = 'vrx-2A41' AND mobileno = '5551234'"), 1);
  EXPECT_EQ(capture_->notifications(),
            std::vector<std::string>{"Vormilex Biometric Device Connected"});
  capture_->clear_events();

  // Enrol LEFT_INDEX on an empty key: its own slot, 2.
  EXPECT_EQ(startenrollprocess("LEFT_INDEX"), kSent);
  events = settle(5);
  EXPECT_EQ(bt(events), (std::vector<std::string>{
                            enroll(true, "startenroll", "02"), enroll(true, "progress", "01"),
                            enroll(true, "progress", "02"), enroll(true, "progress", "03"),
                            enroll(true, "fingerenrolled", std::nullopt)}));
  capture_->clear_events();

  auto added = run(adduserfingerprint(kMobile, "vrx-2A41", "LEFT_INDEX", "2"));
  ASSERT_TRUE(added) << added.error().text();
  auto listed = run(getuserfingerprint(kMobile, "vrx-2A41"));
  ASSERT_TRUE(listed && listed->fingerprint && listed->fingerprints &&
              listed->fingerprints->size() == 1);
  auto record = single_finger_print_from_text(listed->fingerprints->front());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->deviceFingerprintId, "2");
  EXPECT_EQ(record->fingerprintSlot, "LEFT_INDEX");

  // A check: "authdone" first, then the answer.
  EXPECT_EQ(passviewauthcommand(), kSent);
  events = settle(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "generalevent");
  auto authdone = json::parse(events[0].payload);
  EXPECT_EQ(authdone["type"], "authdone");
  EXPECT_TRUE(authdone["data"]["authdone"]["ble"].get<bool>());
  EXPECT_EQ(events[1].payload, bt_event("authresponse", {{"authsuccess", true},
                                                         {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                                         {"details", "02"},
                                                         {"reason", nullptr}}));
  capture_->clear_events();

  // Deletion with another enrolled finger touched: not matched, still pending.
  key({{"enrolled", {1, 2}}, {"touch", 1}});
  EXPECT_EQ(deletefingerauthcommand(*record), kSent);
  events = settle(2);
  EXPECT_EQ(bt(events),
            (std::vector<std::string>{
                "generalevent", text_event("authresponse", {{"authsuccess", false},
                                                            {"commandpurpose", "TODELETEFINGER"},
                                                            {"details", nullptr},
                                                            {"reason", "fingernotmatched"}})}));
  capture_->clear_events();
  EXPECT_EQ(resetdeleteprocess(), (json{{"message", "Delete state reset"}, {"result", "ok"}}));
  key({{"touch", 2}});
  EXPECT_EQ(deletefingerauthcommand(*record), kSent);
  events = settle(2);
  EXPECT_EQ(bt(events),
            (std::vector<std::string>{
                "generalevent", text_event("fingerdeleted", {{"commandpurpose", "TODELETEFINGER"},
                                                             {"fingerdeleted", true},
                                                             {"reason", nullptr}})}));
  capture_->clear_events();
  EXPECT_EQ(bluez_->control({{"op", "state"}, {"address", kKey}})["enrolled"], json({1}));
  auto removed = run(deleteuserfingerprint(kMobile, "vrx-2A41", record->id));
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->fingerprint);
  EXPECT_EQ(removed->fingerprints,
            std::optional<std::vector<std::string>>(std::vector<std::string>{}));

  EXPECT_EQ(frame_texts(), (std::vector<std::string>{":06,00,06@", ":02,01,02,05@", ":03,00,03@",
                                                     ":03,00,03@", ":03,00,03@", ":04,01,02,07@"}));

  EXPECT_EQ(disconnectthedevice(), "disconnection in progress...");
  EXPECT_EQ(bt(settle(1)), std::vector<std::string>{kDisconnected});
  capture_->clear_events();
  EXPECT_EQ(isbleconnected(), R"({"blefirstmsg":false,"device_name":"none","is_connected":false})");

  // Again: the registered key is known, nothing is registered again.
  bluez_->control({{"op", "clear_frames"}, {"address", kKey}});
  key({{"touch", 1}});
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  EXPECT_EQ(bt(settle(2)), (std::vector<std::string>{kConnected, kFirst}));
  capture_->clear_events();
  EXPECT_EQ(passviewauthcommand(), kSent);
  EXPECT_EQ(bt(settle(2)).back(), bt_event("authresponse", {{"authsuccess", true},
                                                            {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                                            {"details", "01"},
                                                            {"reason", nullptr}}));
  EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(), 1u);
  EXPECT_EQ(frame_texts(), std::vector<std::string>{":03,00,03@"});
  // Every log output of the run, and never the login token.
  EXPECT_TRUE(log_output.any_contains("regbledevice api_response"));
  EXPECT_TRUE(
      log_output.any_contains("BluetoothBackgroundProcess write_characteristics Command written:"));
  EXPECT_FALSE(log_output.any_contains(kToken));
}

// Connects, then waits for the accepted key's two events.
#define CONNECT_AND_ACCEPT()                                                  \
  do {                                                                        \
    EXPECT_EQ(connecttodevice(), "Connection in progress...");                \
    EXPECT_EQ(bt(settle(2)), (std::vector<std::string>{kConnected, kFirst})); \
    capture_->clear_events();                                                 \
  } while (0)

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
    backend_->reset();
    if (!c.script.is_null()) backend_->script("regbledevice", c.script);
    session::set_user_token(c.logged_in ? kToken : "unknown");
    session::set_user_mobileno(c.logged_in ? kMobile : "unknown");
    EXPECT_EQ(connecttodevice(), "Connection in progress...");
    ASSERT_TRUE(capture_->wait_log(
        "BluetoothBackgroundProcess connect_to_specific_ble_device DeviceConnected " +
        std::string(c.logged_in ? "Error registering device" : "No mobile number found.")));
    ASSERT_TRUE(bluez_->wait_for({{"op", "state"}, {"address", kKey}},
                                 [](const json& st) { return !st["connected"].get<bool>(); }));
    EXPECT_TRUE(bt(settle(0, 300)).empty());
    EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 0);
    EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
    EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(),
              c.logged_in ? 1u : 0u);
    capture_->clear_logs();
  }
}

TEST_F(KeyLinkEndToEnd, LogoutLetsTheKeyGoAndTheNextLoginRegistersAgain) {
  CONNECT_AND_ACCEPT();
  ASSERT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(), 1u);
  session::reset_login_values();
  auto hooks = session::logout_hooks();
  ASSERT_TRUE(hooks.forget_fingerprint_key);
  hooks.forget_fingerprint_key();
  EXPECT_EQ(bt(settle(1)), std::vector<std::string>{kDisconnected});
  capture_->clear_events();
  EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
  // A check now finds no key.
  EXPECT_EQ(passviewauthcommand(), kSent);
  EXPECT_EQ(
      bt(settle(1)),
      std::vector<std::string>{text_event(
          "commanderror", {{"commandpurpose", "PASSVIEWAUTHCHECk"}, {"reason", "failedtowrite"}})});
  capture_->clear_events();
  // The next login; the Ble row is gone with the logout's table clear.
  test_support::exec_on_pool("DELETE FROM Ble");
  session::set_user_token(kToken);
  session::set_user_mobileno(kMobile);
  CONNECT_AND_ACCEPT();
  EXPECT_EQ(test_support::opened_requests(*backend_, "regbledevice").size(), 2u);
}

TEST_F(KeyLinkEndToEnd, LogoutDropsARegistrationInFlight) {
  backend_->script("regbledevice", json::array({{{"mode", "delay"}, {"seconds", 1}}}));
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  ASSERT_TRUE(capture_->wait_log("api_db_processing::bluetooth_processing::regbledevice called"));
  session::reset_login_values();
  session::logout_hooks().forget_fingerprint_key();
  ASSERT_TRUE(capture_->wait_log("regbledevice reply dropped: the login ended", 8000));
  ASSERT_TRUE(bluez_->wait_for({{"op", "state"}, {"address", kKey}},
                               [](const json& st) { return !st["connected"].get<bool>(); }));
  EXPECT_TRUE(bt(settle(0, 300)).empty());
  EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 0);
  EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
}

TEST_F(KeyLinkEndToEnd, GetBleDeviceRewritesTheRowFromTheAnswer) {
  // Registered on the back end: one row, and the key is known.
  CONNECT_AND_ACCEPT();
  auto known = run(getbledevice(kMobile));
  ASSERT_TRUE(known);
  EXPECT_TRUE(known->device);
  EXPECT_EQ(test_support::count_rows_on_pool("Ble WHERE bleid = 'vrx-2A41'"), 1);
  backend_->script(
      "getbledevice",
      json::array(
          {{{"mode", "payload_text"},
            {"text",
             R"({"device":false,"message":"none","bledeviceid":"","bledevicename":""})"}}}));
  auto none = run(getbledevice(kMobile));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->device);
  EXPECT_EQ(test_support::count_rows_on_pool("Ble"), 0);
  EXPECT_FALSE(bluetooth_processing::registered_device().has_value());
  backend_->script("getbledevice", json::array({{{"mode", "status_error"}, {"message", "down"}}}));
  test_support::exec_on_pool(
      "INSERT INTO Ble (mobileno,isble,bleid) VALUES ('5551234',1,'vrx-OLD')");
  auto failed = run(getbledevice(kMobile));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "server status error: down");
  EXPECT_EQ(test_support::count_rows_on_pool("Ble WHERE bleid = 'vrx-OLD'"), 1);
  session::set_user_token("unknown");
  auto no_token = run(getbledevice(kMobile));
  ASSERT_FALSE(no_token);
  EXPECT_EQ(no_token.error().to_value(), (json{{"InternalError", "token not found error"}}));
  EXPECT_EQ(capture_->logouts(), 1);
}

TEST_F(KeyLinkEndToEnd, FingerRecordErrors) {
  backend_->script(
      "getfingerprint",
      json::array(
          {{{"mode", "payload_text"},
            {"text", R"({"fingerprint":true,"message":"m","fingerprints":["{\"id\":\"1\"}"]})"}}}));
  auto unreadable = run(getuserfingerprint(kMobile, "vrx-2A41"));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text(), "getUserFingerprint Failed to parse fingerprints");
  backend_->script(
      "addfingerprint",
      json::array({{{"mode", "payload_text"},
                    {"text", R"({"fingerprint":false,"message":"m","fingerprints":["x"]})"}}}));
  auto unread_when_false = run(adduserfingerprint(kMobile, "vrx-2A41", "LEFT_INDEX", "2"));
  ASSERT_TRUE(unread_when_false);
  EXPECT_EQ(unread_when_false->fingerprints, std::optional<std::vector<std::string>>({"x"}));
  session::set_user_token("unknown");
  capture_->clear_events();
  auto no_token = run(deleteuserfingerprint(kMobile, "vrx-2A41", "fp-1"));
  ASSERT_FALSE(no_token);
  EXPECT_EQ(no_token.error().text(), "deleteuserfingerprint token not found error");
  EXPECT_EQ(capture_->payloads("generalevent"),
            std::vector<std::string>{R"({"data":{"message":"token not found"},"type":"logout"})"});
  EXPECT_EQ(test_support::opened_requests(*backend_, "delfingerprint").size(), 0u);
}

TEST_F(KeyLinkEndToEnd, BusySilenceWriteErrorAndDropOverBluez) {
  CONNECT_AND_ACCEPT();
  key({{"mode", "busy"}});
  EXPECT_EQ(passviewauthcommand(), kSent);
  EXPECT_EQ(bt(settle(1)), std::vector<std::string>{text_event(
                               "devicebusy", {{"commandpurpose", "PASSVIEWAUTHCHECk"}})});
  capture_->clear_events();
  key({{"mode", "silence"}});
  EXPECT_EQ(passviewauthcommand(), kSent);
  EXPECT_TRUE(bt(settle(0, 300)).empty());
  EXPECT_EQ(startenrollprocess("LEFT_INDEX")["message"], "Device busy");
  EXPECT_EQ(run(login_reset_hook()), true);
  key({{"mode", "success"}, {"write_error", true}});
  EXPECT_EQ(passviewauthcommand(), kSent);
  EXPECT_EQ(
      bt(settle(1)),
      std::vector<std::string>{text_event(
          "commanderror", {{"commandpurpose", "PASSVIEWAUTHCHECk"}, {"reason", "failedtowrite"}})});
  capture_->clear_events();
  key({{"write_error", false}, {"drop_mid_enrol", true}});
  EXPECT_EQ(startenrollprocess("LEFT_INDEX"), kSent);
  auto events = bt(settle(3));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], enroll(true, "startenroll", "02"));
  EXPECT_EQ(events[1], enroll(true, "progress", "01"));
  EXPECT_EQ(events[2], kDisconnected);
  EXPECT_EQ(pending_command().first, "NONE");
}

TEST_F(KeyLinkEndToEnd, SomeoneElsesDeviceIsLeftConnectedAndBadFramesAreOnlyLogged) {
  constexpr const char* kOther = "C0:FF:EE:00:00:09";
  bluez_->control(
      {{"op", "add_device"}, {"address", kOther}, {"name", "speaker"}, {"services", {kUart}}});
  CONNECT_AND_ACCEPT();
  bluez_->control({{"op", "connect_external"}, {"address", kOther}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(bluez_->control({{"op", "state"}, {"address", kOther}})["connected"].get<bool>());
  key({{"bad_next", {"split", "short", "nonutf8", "badchecksum"}}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(passviewauthcommand(), kSent);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(run(login_reset_hook()), true);
  }
  EXPECT_TRUE(bt(settle(0, 200)).empty());
  EXPECT_EQ(capture_->count_logs(
                "BluetoothBackgroundProcess listen_for_notifications Malformed frame dropped"),
            3u);
  EXPECT_EQ(capture_->count_logs("BluetoothBackgroundProcess listen_for_notifications Received "
                                 "string is too short for processing"),
            1u);
  EXPECT_EQ(capture_->count_logs("BluetoothBackgroundProcess listen_for_notifications Failed to "
                                 "convert received data to string"),
            1u);
  // An unsolicited check reply: no "authdone".
  bluez_->control({{"op", "notify"}, {"address", kKey}, {"frame", ":14,03,00,01,01,19@"}});
  EXPECT_TRUE(capture_->wait_log(
      "BluetoothBackgroundProcess process_ble_response Unexpected reply dropped"));
  EXPECT_TRUE(bt(settle(0, 200)).empty());
  EXPECT_EQ(passviewauthcommand(), kSent);
}
}  // namespace
}  // namespace vx::bluetooth
