// The key link on the in-memory BLE layer: commands, the key's replies and
// what the pages hear, claims, bad frames, refusals and disconnections.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "flows/device_registration/registered_device.hpp"
#include "session/session_state.hpp"
#include "support/block_on_task.hpp"
#include "support/link_capture.hpp"
#include "support/memory_ble.hpp"

namespace vx::bluetooth {
namespace {

using nlohmann::json;
using test_support::bt_event;
using test_support::LinkCapture;
using test_support::MemoryCentral;
using test_support::MemoryPeripheral;

constexpr const char* kKey = "AA:00:00:00:00:01";
// The immediate answer to an accepted command. It says nothing about the write or the key's reply,
// whose outcome arrives later as an event.
const json kSent = {{"message", "Command sent"}, {"result", "ok"}};
// The answer when another command is still pending on the same link.
const json kBusy = {{"message", "Device busy"}, {"reason", "devicebusy"}, {"result", "error"}};

// Wraps the data as JSON text inside a string, so the page has to parse it a second time. Events
// built with bt_event alone carry the data as an object, and the tests below depend on which form
// is used.
std::string text_event(const std::string& type, const json& data) {
  return bt_event(type, json(data.dump()));
}

// Runs the link against an in-memory central with one key. The free functions such as
// connecttodevice act on a shared link, so SetUp and TearDown must leave nothing running or
// registered that the next test would meet.
class LinkOnMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = std::make_unique<LinkCapture>();
    central_ = std::make_shared<MemoryCentral>();
    auto c = central_;
    // The factory holds its own shared pointer, not the fixture, so the central stays alive for as
    // long as the factory does.
    capture_->make_central = [c] {
      return ble::BleResult<std::shared_ptr<ble::Central>>(std::shared_ptr<ble::Central>(c));
    };
    capture_->renew();
    bluetooth_processing::set_registered_device(
        bluetooth_processing::DeviceRecord{"vrx-2A41", "vrx-2A41"});
    session::set_user_token("tok-1");
    session::set_user_mobileno("5551234");
    capture_->renew({std::chrono::milliseconds(5000), std::chrono::milliseconds(20)});
    // Waits for init to finish, so no test starts a command on a half-prepared link.
    test_support::block_on_task(*get_runtime_handle(), init());
    key_ = central_->adapter->add_device(kKey, "vrx-2A41");
    // Plays the key: every written frame is looked up in the script and its answers are sent back
    // in order. A frame that is not in the script gets silence.
    key_->on_write = [this](const std::string& frame) {
      std::vector<std::string> answers;
      {
        // The lock covers only the copy. A reply can lead the link to write its next frame, and if
        // that came back here on the same thread with the lock held, it would deadlock.
        std::lock_guard lock(replies_mutex_);
        auto it = replies_.find(frame);
        if (it != replies_.end()) answers = it->second;
      }
      for (auto& a : answers) key_->notify(a);
    };
  }

  // Drops the key and ends the event stream first, so the connect task has a reason to stop, then
  // waits for it. A task still running could otherwise act during the next test.
  void TearDown() override {
    key_->set_connected(false);
    central_->adapter->end_events();
    LinkCapture::eventually(
        [] { return link_snapshot().connect_task == ConnectTask::Stopped; });
    session::set_user_token("unknown");
    session::set_user_mobileno("unknown");
  }

  // Replaces the whole script, so an empty map makes the key silent.
  void script(std::map<std::string, std::vector<std::string>> replies) {
    std::lock_guard lock(replies_mutex_);
    replies_ = std::move(replies);
  }

  // connecttodevice, the key advertises, is accepted and heard.
  void connect_key() {
    // The assertions here return only from this helper, not from the test that calls it.
    EXPECT_EQ(connecttodevice(), "Connection in progress...");
    // The advertisement must come after the scan has begun, or the link might not hear it.
    ASSERT_TRUE(LinkCapture::eventually([&] { return central_->adapter->scanning(); }));
    central_->adapter->advertise(kKey);
    ASSERT_TRUE(capture_->wait_events("bluetoothevent", 2));
    // Replies reach the link through the subscription, so a test that sent a command earlier could
    // lose its answer.
    ASSERT_TRUE(LinkCapture::eventually([&] { return key_->subscribed(); }));
    // Taking the two connection events removes them, so that tests count their own events from
    // zero.
    EXPECT_EQ(capture_->take_payloads("bluetoothevent"),
              (std::vector<std::string>{bt_event("deviceConnected", {{"device_name", "vrx-2A41"},
                                                                     {"is_connected", true}}),
                                        bt_event("blefirstmessage", {{"blefirstmsg", true}})}));
  }

  // The bluetooth events once `n` arrived and nothing more came.
  std::vector<std::string> settle(std::size_t n) {
    // Waiting for n events catches missing ones, and the short pause after it catches extra ones.
    // With n = 0 only the pause matters. The events are not removed, so a caller that goes on must
    // clear them.
    capture_->wait_events("bluetoothevent", n, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return capture_->payloads("bluetoothevent");
  }

  // Held by pointer so that a test can destroy the capture while the link lives on.
  std::unique_ptr<LinkCapture> capture_;
  vx::testing::LogRecorder log_{test_support::link_log_files()};
  std::shared_ptr<MemoryCentral> central_;
  std::shared_ptr<MemoryPeripheral> key_;
  // Guards the script, which the test thread replaces while the link may be writing frames from
  // another thread.
  std::mutex replies_mutex_;
  std::map<std::string, std::vector<std::string>> replies_;
};

// The second value is the number that deletion works with: it is compared with the touched
// finger's 03 and sent in the delete frame :04,01,03,08@.
const SingleFingerPrint kFinger{"7", "3", "LEFT_INDEX"};

// One command with the key's scripted answers, the frames the link must write and the events the
// pages must get.
struct ReplyCase {
  const char* name;
  // Stored as a function because it must run only after the case's script is in place.
  std::function<json()> command;
  std::map<std::string, std::vector<std::string>> replies;
  std::vector<std::string> frames;
  std::vector<std::string> events;
  // True when the outcome ends the command and frees the link; false when the command stays
  // pending until a reset.
  bool next_accepted;
};

// All cases share one connection, so each must leave the link free and the event list empty for
// the next.
TEST_F(LinkOnMemory, RepliesReachThePagesAndEndTheCommand) {
  // The details come from the last data field of the reply :14,03,00,01,05,1D@.
  const json auth_ok = {{"authsuccess", true},
                        {"commandpurpose", "PASSVIEWAUTHCHECk"},
                        {"details", "05"},
                        {"reason", nullptr}};
  // The details are JSON text inside the event's own JSON text, so a value is encoded twice.
  // Without a value they are null.
  auto enroll_result = [](bool ok, const char* reason, std::optional<std::string> value) {
    return text_event("enrollresult",
                      {{"commandpurpose", "ENROLL"},
                       {"details", value ? json(json{{"value", *value}}.dump()) : json()},
                       {"enrollsuccess", ok},
                       {"reason", reason}});
  };
  // Enrolment first asks which slots are taken. The answer :16,02,01,02,1B@ lists slots 1 and 2,
  // so RIGHT_RING goes to slot 3 with :02,01,03,06@; an empty key lets LEFT_RING have slot 4, and
  // five taken slots end the command before any enrol frame. Deletion first checks the touched
  // finger: 03 matches "3" and the delete frame follows, while 04 stops with fingernotmatched and
  // leaves the command pending.
  std::vector<ReplyCase> cases = {
      {"check passes",
       passviewauthcommand,
       {{":03,00,03@", {":14,03,00,01,05,1D@"}}},
       {":03,00,03@"},
       {bt_event("authresponse", auth_ok)},
       true},
      {"wrong finger",
       passviewauthcommand,
       {{":03,00,03@", {":14,01,00,15@"}}},
       {":03,00,03@"},
       {bt_event("authresponse", {{"authsuccess", false},
                                  {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                  {"details", nullptr},
                                  {"reason", "wrongfinger"}})},
       true},
      {"no finger",
       passviewauthcommand,
       {{":03,00,03@", {":14,01,03,18@"}}},
       {":03,00,03@"},
       {bt_event("authresponse", {{"authsuccess", false},
                                  {"commandpurpose", "PASSVIEWAUTHCHECk"},
                                  {"details", nullptr},
                                  {"reason", "nofinger"}})},
       true},
      {"key busy",
       passviewauthcommand,
       {{":03,00,03@", {":20,00,20@"}}},
       {":03,00,03@"},
       {text_event("devicebusy", {{"commandpurpose", "PASSVIEWAUTHCHECk"}})},
       true},
      {"enrolment into the first free slot",
       [] { return startenrollprocess("RIGHT_RING"); },
       {{":06,00,06@", {":16,02,01,02,1B@"}},
        {":02,01,03,06@", {":13,02,04,07,20@", ":13,01,01,15@"}}},
       {":06,00,06@", ":02,01,03,06@"},
       {enroll_result(true, "startenroll", "03"), enroll_result(true, "progress", "07"),
        enroll_result(true, "fingerenrolled", std::nullopt)},
       true},
      {"enrolment into the finger's own slot of an empty key",
       [] { return startenrollprocess("LEFT_RING"); },
       {{":06,00,06@", {":16,00,16@"}}, {":02,01,04,07@", {":13,01,02,16@"}}},
       {":06,00,06@", ":02,01,04,07@"},
       {enroll_result(true, "startenroll", "04"),
        enroll_result(false, "duplicatefinger", std::nullopt)},
       true},
      {"enrolment with every slot taken",
       [] { return startenrollprocess("LEFT_THUMB"); },
       {{":06,00,06@", {":16,05,01,02,03,04,05,2A@"}}},
       {":06,00,06@"},
       {enroll_result(false, "slotsfull", std::nullopt)},
       true},
      {"deletion of the touched finger",
       [] { return deletefingerauthcommand(kFinger); },
       {{":03,00,03@", {":14,03,00,01,03,1B@"}}, {":04,01,03,08@", {":18,01,01,1A@"}}},
       {":03,00,03@", ":04,01,03,08@"},
       {text_event(
           "fingerdeleted",
           {{"commandpurpose", "TODELETEFINGER"}, {"fingerdeleted", true}, {"reason", nullptr}})},
       true},
      {"deletion with another finger touched",
       [] { return deletefingerauthcommand(kFinger); },
       {{":03,00,03@", {":14,03,00,01,04,1C@"}}},
       {":03,00,03@"},
       {text_event("authresponse", {{"authsuccess", false},
                                    {"commandpurpose", "TODELETEFINGER"},
                                    {"details", nullptr},
                                    {"reason", "fingernotmatched"}})},
       false},
      {"silence", passviewauthcommand, {}, {":03,00,03@"}, {}, false},
  };
  connect_key();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the command, since its frame may be written at once.
    script(c.replies);
    // The key keeps every frame of the test, so the case looks only at those added from here on.
    const std::size_t frames_before = key_->frames().size();
    // Even a case that ends in an error is accepted at first.
    EXPECT_EQ(c.command(), kSent);
    auto events = settle(c.events.size());
    EXPECT_EQ(events, c.events);
    auto frames = key_->frames();
    EXPECT_EQ(std::vector<std::string>(frames.begin() + frames_before, frames.end()), c.frames);
    capture_->clear_events();
    // With the script empty, the probe command below gets no answer and is still pending when its
    // purpose is read.
    script({});
    if (c.next_accepted) {
      const std::size_t sent_before = key_->frames().size();
      // Acceptance is the proof that the case's command has released the link.
      EXPECT_EQ(passviewauthcommand(), kSent);
      EXPECT_EQ(pending_command().first, "PASSVIEWAUTHCHECk");
      // The check's frame is written after the command answers; the next
      // case counts its frames from here, so this one must be in first.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (key_->frames().size() == sent_before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_GT(key_->frames().size(), sent_before);
    } else {
      // Still pending: refused, and the pages hear who holds the key.
      const std::string pending = pending_command().first;
      EXPECT_EQ(passviewauthcommand(), kBusy);
      EXPECT_EQ(
          settle(1),
          (std::vector<std::string>{text_event("devicebusy", {{"commandpurpose", pending}})}));
    }
    // Clears whatever is pending here, a check or a deletion, so the next case starts free.
    EXPECT_EQ(resetdeleteprocess(), (json{{"message", "Delete state reset"}, {"result", "ok"}}));
    EXPECT_EQ(pending_command().first, "NONE");
    capture_->clear_events();
  }
}

// Each dropped notification must leave its own log record and no page event. The two halves of a
// split frame are judged separately and never joined, so both are malformed.
TEST_F(LinkOnMemory, BadFramesStrayRepliesAndOtherSourcesChangeNothing) {
  connect_key();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The characteristic the notification comes from; a well-formed frame from another one is
    // still dropped.
    std::string uuid;
    const char* record;
  };
  // Turns frame text into raw bytes, so that text and invalid UTF-8 can share one table.
  auto b = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const std::string tx = "6e400003-b5a3-f393-e0a9-e50e24dcca9e";
  const char* malformed =
      "BluetoothBackgroundProcess listen_for_notifications Malformed frame dropped";
  std::vector<Case> cases = {
      {"split first half", b(":14,03,00,"), tx, malformed},
      {"split second half", b("01,05,1D@"), tx, malformed},
      {"too short", b(":@"), tx,
       "BluetoothBackgroundProcess listen_for_notifications Received string is too short for "
       "processing"},
      {"not UTF-8",
       {0xFF, 0xFE, 0xFD},
       tx,
       "BluetoothBackgroundProcess listen_for_notifications Failed to convert received data to "
       "string"},
      {"bad checksum", b(":14,03,00,01,05,1C@"), tx, malformed},
      {"other characteristic", b(":14,03,00,01,05,1D@"), "6e400002-b5a3-f393-e0a9-e50e24dcca9e",
       "BluetoothBackgroundProcess listen_for_notifications Notification from another source "
       "dropped"},
      {"a check reply nobody asked for", b(":14,03,00,01,05,1D@"), tx,
       "BluetoothBackgroundProcess process_ble_response Unexpected reply dropped"},
      {"a stray enrolment status", b(":13,01,01,15@"), tx,
       "BluetoothBackgroundProcess process_ble_response Unexpected reply dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases expect the same record, so an earlier one must not satisfy the wait below.
    log_.clear();
    key_->notify_bytes(c.bytes, c.uuid);
    // Silence proves something only once the link has handled the bytes, and this record shows
    // that it has.
    EXPECT_TRUE(log_.wait_for(c.record));
    EXPECT_TRUE(settle(0).empty());
    EXPECT_EQ(capture_->payloads("generalevent").size(), 0u);
  }
  // Pending check: bad frames leave it pending until reset.
  EXPECT_EQ(passviewauthcommand(), kSent);
  key_->notify(":14,03,00,01,05,1C@");
  EXPECT_TRUE(log_.wait_for(malformed));
  EXPECT_EQ(pending_command().first, "PASSVIEWAUTHCHECk");
  // The reset is a task, so the test waits for it before sending the late reply.
  test_support::block_on_task(*get_runtime_handle(), reset_command_purpose());
  // The reply after the reset answers nothing any more.
  log_.clear();
  // This reply is well formed and would have passed the check a moment ago; only the missing
  // pending command makes it unexpected.
  key_->notify(":14,03,00,01,05,1D@");
  EXPECT_TRUE(
      log_.wait_for("BluetoothBackgroundProcess process_ble_response Unexpected reply dropped"));
  EXPECT_TRUE(settle(0).empty());
  // A stray reply must not leave the link busy.
  EXPECT_EQ(passviewauthcommand(), kSent);
}

TEST_F(LinkOnMemory, WriteErrorAndNoKeyGiveCommandErrorAndFreeTheKey) {
  // No key connected at all.
  EXPECT_EQ(startenrollprocess("LEFT_INDEX"), kSent);
  EXPECT_EQ(settle(1),
            (std::vector<std::string>{text_event(
                "commanderror", {{"commandpurpose", "ENROLL"}, {"reason", "failedtowrite"}})}));
  // The release may come slightly after the event, so it is polled instead of read once.
  EXPECT_TRUE(LinkCapture::eventually([] { return pending_command().first == "NONE"; }));
  capture_->clear_events();
  connect_key();
  // From here every write to the key fails, although the key stays connected.
  key_->write_error = "org.bluez.Error.Failed: write failed";
  EXPECT_EQ(passviewauthcommand(), kSent);
  EXPECT_EQ(
      settle(1),
      (std::vector<std::string>{text_event("commanderror", {{"commandpurpose", "PASSVIEWAUTHCHECk"},
                                                            {"reason", "failedtowrite"}})}));
  key_->write_error.reset();
  // Another kind of command is accepted, so the failed write has given up its claim.
  EXPECT_EQ(deletefingerauthcommand(kFinger), kSent);
}

TEST_F(LinkOnMemory, DropMidEnrolmentReleasesEverything) {
  connect_key();
  // LEFT_INDEX takes slot 2 of the empty key. The progress reply 01 is the last one scripted, so
  // the enrolment stays unfinished.
  script({{":06,00,06@", {":16,00,16@"}}, {":02,01,02,05@", {":13,02,04,01,1A@"}}});
  EXPECT_EQ(startenrollprocess("LEFT_INDEX"), kSent);
  // Waits for startenroll and progress, so that the drop really falls in the middle of the
  // enrolment.
  ASSERT_TRUE(capture_->wait_events("bluetoothevent", 2));
  key_->set_connected(false);
  ASSERT_TRUE(capture_->wait_events("bluetoothevent", 3));
  // The event names the missing device "No Device", while isbleconnected below says "none"; the
  // two texts are separate.
  EXPECT_EQ(
      capture_->payloads("bluetoothevent").back(),
      bt_event("deviceDisconnected", {{"device_name", "No Device"}, {"is_connected", false}}));
  EXPECT_EQ(pending_command().first, "NONE");
  EXPECT_EQ(isbleconnected(), R"({"blefirstmsg":false,"device_name":"none","is_connected":false})");
  {
    // Slot and finger choices must go with the pending command, or a later command could act on
    // old values.
    auto s = link_snapshot();
    EXPECT_FALSE(s.finger_to_enroll || s.enroll_slot || s.finger_to_delete);
  }
  // Accepted without a key, because the drop has freed the claim.
  EXPECT_EQ(passviewauthcommand(), kSent);
}

// The link works on a copy of its environment: an event it delivers after a
// test's capture has gone (the answer to its last command) must not reach
// freed memory.
TEST_F(LinkOnMemory, AnEventDeliveredAfterTheCaptureHasGoneLandsSafely) {
  // The environment is copied while the capture exists and used after its end. There is no
  // expectation here: the test passes if both calls return without a crash or a memory checker's
  // report.
  auto late = capture_->capture_env();
  capture_.reset();
  late.events(DeviceConnected{"late"});
  late.send_desktop_notification("late");
  capture_ = std::make_unique<LinkCapture>();
}

TEST_F(LinkOnMemory, RefusedNeighbourIsLetGoAndTheKeyInTheSameScanIsTaken) {
  // Its name has a supported prefix but is not the registered one, so the link connects, refuses
  // it and disconnects.
  auto neighbour = central_->adapter->add_device("AA:00:00:00:00:09", "vrx-OTHER");
  // Bears the registered name but lacks the service, so the name alone must not lead to a
  // connection.
  auto no_service = central_->adapter->add_device("AA:00:00:00:00:08", "vrx-2A41", false);
  auto no_name = central_->adapter->add_device("AA:00:00:00:00:07", std::nullopt);
  auto stranger = central_->adapter->add_device("AA:00:00:00:00:06", "headphones");
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  ASSERT_TRUE(LinkCapture::eventually([&] { return central_->adapter->scanning(); }));
  // Someone else's device connects: judged, refused and left connected.
  stranger->set_connected(true);
  central_->adapter->advertise(no_service->id());
  central_->adapter->advertise(no_name->id());
  central_->adapter->advertise(neighbour->id());
  // The refusal has to be complete and the scan running again before the key advertises.
  ASSERT_TRUE(LinkCapture::eventually([&] { return neighbour->disconnects() == 1; }));
  ASSERT_TRUE(LinkCapture::eventually([&] { return central_->adapter->scanning(); }));
  central_->adapter->advertise(neighbour->id());  // passed over for this scan
  central_->adapter->advertise(kKey);
  ASSERT_TRUE(capture_->wait_events("bluetoothevent", 2));
  EXPECT_EQ(settle(2).front(),
            bt_event("deviceConnected", {{"device_name", "vrx-2A41"}, {"is_connected", true}}));
  // One connection although it advertised twice: the refusal is remembered during the scan.
  EXPECT_EQ(neighbour->connects(), 1);
  // Neither count can be negative, so a sum of zero clears both devices.
  EXPECT_EQ(no_service->connects() + no_name->connects(), 0);
  EXPECT_TRUE(stranger->connected());
  // The link may only disconnect what it connected itself.
  EXPECT_EQ(stranger->disconnects(), 0);
  EXPECT_EQ(capture_->notifications(),
            std::vector<std::string>{"Vormilex Biometric Device Connected"});
  EXPECT_EQ(isbleconnected(),
            R"({"blefirstmsg":true,"device_name":"vrx-2A41","is_connected":true})");
}

TEST_F(LinkOnMemory, ThreeConnectsGiveEachEventOnceAndTwoCommandsOneClaim) {
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  ASSERT_TRUE(LinkCapture::eventually([&] { return central_->adapter->scanning(); }));
  // Leaves time for a surplus connect task or scan to show up before the counts are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // One connect task: one event stream; each later call restarted its scan at most.
  EXPECT_EQ(central_->adapter->subscribers(), 1);
  EXPECT_LE(central_->adapter->scan_starts(), 3);
  EXPECT_TRUE(central_->adapter->scanning());
  central_->adapter->advertise(kKey);
  // A second advertisement may arrive while the first is being handled; it must not give a second
  // connection or repeat the events.
  central_->adapter->advertise(kKey);
  EXPECT_EQ(settle(2),
            (std::vector<std::string>{
                bt_event("deviceConnected", {{"device_name", "vrx-2A41"}, {"is_connected", true}}),
                bt_event("blefirstmessage", {{"blefirstmsg", true}})}));
  EXPECT_EQ(key_->connects(), 1);
  capture_->clear_events();
  // Each thread writes its own element, and both are read only after the joins, so no lock is
  // needed.
  json answers[2];
  std::thread a([&] { answers[0] = passviewauthcommand(); });
  std::thread b([&] { answers[1] = startenrollprocess("LEFT_INDEX"); });
  a.join();
  b.join();
  // Either thread may win. Together the two sums require one sent and one busy answer, never two
  // of a kind.
  EXPECT_EQ((answers[0] == kSent) + (answers[1] == kSent), 1);
  EXPECT_EQ((answers[0] == kBusy) + (answers[1] == kBusy), 1);
}

TEST_F(LinkOnMemory, UnregisteredKeyNeedsALogin) {
  // Without a registered device the link falls back on the session, and the unknown mobile number
  // means nobody is logged in.
  bluetooth_processing::forget_registered_device();
  session::set_user_mobileno("unknown");
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  ASSERT_TRUE(LinkCapture::eventually([&] { return central_->adapter->scanning(); }));
  central_->adapter->advertise(kKey);
  // The key is connected first and then let go, which is why a disconnection is awaited.
  ASSERT_TRUE(LinkCapture::eventually([&] { return key_->disconnects() == 1; }));
  EXPECT_TRUE(
      log_.wait_for("BluetoothBackgroundProcess connect_to_specific_ble_device "
                    "DeviceConnected No mobile number found."));
  // The pages must not hear of a connection that was refused.
  EXPECT_TRUE(settle(0).empty());
  EXPECT_EQ(isbleconnected(), R"({"blefirstmsg":false,"device_name":"none","is_connected":false})");
}

TEST_F(LinkOnMemory, InitWithoutAdapterLogsOnce) {
  // SetUp has already run init with an adapter, so the link is renewed before init is tried
  // without one.
  capture_->renew();
  central_->no_adapters = true;
  log_.clear();
  test_support::block_on_task(*get_runtime_handle(), init());
  EXPECT_EQ(log_.count("BluetoothBackgroundProcess init No BLE adapters found."), 1u);
  // Here the central itself cannot be made, an earlier failure than a central without adapters.
  // The factory is replaced before renew so that the next init uses it.
  capture_->make_central = [] {
    return ble::BleResult<std::shared_ptr<ble::Central>>(err(std::string("no bus")));
  };
  capture_->renew();
  test_support::block_on_task(*get_runtime_handle(), init());
  EXPECT_EQ(log_.count("BluetoothBackgroundProcess init: BLE manager initialization failed."), 1u);
  // The answer is the same as on success; only the log tells that the connect task could not start
  // its work.
  EXPECT_EQ(connecttodevice(), "Connection in progress...");
  EXPECT_TRUE(log_.wait_for(
      "BluetoothBackgroundProcess connect_to_specific_ble_device BLE Manager not initialized:"));
}

// An event from the link and the payloads the pages must get; an empty list means that it stays
// inside.
struct DeliveryCase {
  LinkEvent event;
  std::vector<std::string> events;
};

// Calls the event sink directly, with no key or running link, so the exact text of each payload
// can be checked.
TEST(BluetoothDelivery, EventsBecomePageEventsByKindAndPurpose) {
  LinkCapture capture;
  auto sink = capture.capture_env().events;
  // The purpose decides the form as well as the content. A passed view check carries its data as
  // an object, a failed deletion check as JSON text. A deletion check marked as passed but without
  // details is delivered with authsuccess false, since there is no finger number to compare.
  std::vector<DeliveryCase> cases = {
      {CommandError{Purpose::Enroll},
       {R"({"data":"{\"commandpurpose\":\"ENROLL\",\"reason\":\"failedtowrite\"}","type":"commanderror"})"}},
      {DeviceConnected{"vrx-2A41"},
       {R"({"data":{"device_name":"vrx-2A41","is_connected":true},"type":"deviceConnected"})"}},
      {AuthResponse{true, Purpose::PassViewAuthCheck, "05", std::nullopt},
       {R"({"data":{"authsuccess":true,"commandpurpose":"PASSVIEWAUTHCHECk","details":"05","reason":null},"type":"authresponse"})"}},
      {AuthResponse{true, Purpose::ToDeleteFinger, std::nullopt, std::nullopt},
       {R"({"data":{"authsuccess":false,"commandpurpose":"TODELETEFINGER","details":null,"reason":null},"type":"authresponse"})"}},
      {AuthResponse{false, Purpose::ToDeleteFinger, std::nullopt, "fingernotmatched"},
       {R"({"data":"{\"authsuccess\":false,\"commandpurpose\":\"TODELETEFINGER\",\"details\":null,\"reason\":\"fingernotmatched\"}","type":"authresponse"})"}},
      // A passed check of a deletion goes on to the comparison, not to the pages.
      {AuthResponse{true, Purpose::ToDeleteFinger, "05", std::nullopt}, {}},
      {AuthResponse{true, Purpose::Enroll, "05", std::nullopt}, {}},
      {AuthResponse{true, Purpose::None, "05", std::nullopt}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(event_record(c.event).dump());
    capture.clear_events();
    // The sink delivers before it returns, so the payloads can be read without waiting.
    sink(c.event);
    EXPECT_EQ(capture.payloads("bluetoothevent"), c.events);
  }
}

// Each link owns its state: a command pending on one never makes another busy.
TEST_F(LinkOnMemory, TwoLinksKeepTheirOwnCommands) {
  connect_key();
  EXPECT_EQ(passviewauthcommand(), kSent);  // the key never answers: it stays pending
  // Built from the same environment as the first link, so only the link's own state can keep them
  // apart.
  auto other = KeyLink::create(capture_->capture_env());
  auto& rt = *get_runtime_handle();
  // The member function acts on this link, while the free functions around it act on the shared
  // one.
  EXPECT_EQ(test_support::block_on_task(rt, other->passviewauthcommand()), kSent);
  // The first link is still busy with its own check, and the second link's command has not
  // replaced it.
  EXPECT_EQ(startenrollprocess("LEFT_INDEX"), kBusy);
  EXPECT_EQ(pending_command().first, "PASSVIEWAUTHCHECk");
}

}  // namespace
}  // namespace vx::bluetooth
