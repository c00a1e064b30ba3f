#pragma once
// The fingerprint key link: one object on one strand. It owns the BLE
// manager, the one connect task of the adapter (scan, watchdog, central
// events), the key in flight and the accepted key with its notification
// reader, and the one device command pending on the key. Every step runs on
// the strand, so a step's reads and changes are never interleaved with
// another's; the key's replies are handled in arrival order, each with the
// writes it starts. What the pages hear goes to the environment's sink.
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/runtime/runtime.hpp"
#include "key_link/key_link_env.hpp"
#include "key_link/link_executor.hpp"
#include "key_link/link_log.hpp"
#include "key_link/link_events.hpp"
#include "platform/ble/ble.hpp"
#include "records/structs/app_state.hpp"

namespace vx::bluetooth {

// The connect task of the adapter.
enum class ConnectTask { Stopped, Starting, Running };
// The key the link holds: none, one it connected and is judging, or the
// accepted one (CONNECTED_PERIPHERAL).
enum class KeyPhase { None, Attempting, Accepted };
// The reply the written frame awaits.
enum class AwaitedReply { None, Check, FingerList, Enrolment, Removal };

// What tests look at.
struct LinkSnapshot {
  ConnectTask connect_task = ConnectTask::Stopped;
  KeyPhase key = KeyPhase::None;
  Purpose purpose = Purpose::None;
  bool finger_to_delete = false;
  bool finger_to_enroll = false;
  bool enroll_slot = false;
};

class KeyLink : public std::enable_shared_from_this<KeyLink> {
 public:
  static std::shared_ptr<KeyLink> create(KeyLinkEnv env);
  KeyLink(const KeyLink&) = delete;
  KeyLink& operator=(const KeyLink&) = delete;

  // Start-up: makes the BLE manager and looks for an adapter (BLE stays off,
  // with one record, when there is none). Only the first call makes one.
  Task<void> init();

  // The device commands of the pages.
  // "Connection in progress..."
  Task<std::string> connecttodevice();
  // "disconnection in progress..."
  Task<std::string> disconnectthedevice();
  // {"blefirstmsg":…,"device_name":…,"is_connected":…} as text.
  Task<std::string> isbleconnected();
  Task<nlohmann::json> passviewauthcommand();
  Task<nlohmann::json> startenrollprocess(std::string fingertoenroll);
  Task<nlohmann::json> deletefingerauthcommand(SingleFingerPrint fingertodelete);
  Task<nlohmann::json> resetdeleteprocess();

  // The login's resetauthprocess: the pending command ends.
  Task<void> reset_command_purpose();
  // Logout: the registered key is forgotten and the accepted key let go
  // (released as any disconnection when the central reports it).
  void forget_fingerprint_key();

  Task<LinkSnapshot> snapshot();

 private:
  explicit KeyLink(KeyLinkEnv env);

  // What an end of a command empties besides the purpose.
  struct EndWhat {
    bool finger_to_delete = false;
    bool enroll_state = false;      // finger to enrol and slot
    bool finger_to_enroll = false;  // the finger only
  };

  template <class T>
  Task<T> on_strand(Task<T> step);
  // Starts a step on the strand without awaiting it; the link lives until it ends.
  void start(Task<void> step, const char* name);
  void emit(LinkEvent e);

  // The bodies of the public calls, run on the strand.
  Task<void> init_step();
  Task<std::string> read_connection();
  Task<void> end_on_strand(EndWhat what);
  Task<void> disconnect_accepted_key();
  Task<LinkSnapshot> read_snapshot();

  // The pending command (all on the strand).
  std::uint64_t claim(Purpose purpose, std::optional<SingleFingerPrint> finger_to_delete,
                      std::optional<std::string> finger_to_enroll);
  bool end_claim(std::uint64_t claim, EndWhat what);
  void end_pending(EndWhat what);
  bool is_pending(std::uint64_t claim) const { return claim != 0 && claim_ == claim; }
  bool open_reply(std::uint64_t claim, AwaitedReply reply);
  Task<nlohmann::json> claim_and_write(Purpose purpose, const char* label, const char* frame,
                                       EndWhat on_failure,
                                       std::optional<SingleFingerPrint> finger_to_delete,
                                       std::optional<std::string> finger_to_enroll);
  Task<void> command_write(std::string label, Purpose purpose, std::string frame,
                           std::uint64_t claim, EndWhat on_failure);
  Task<ble::BleResult<Unit>> write_frame(std::string frame);

  // The connect task and its scan (key_link_connect.cpp).
  Task<void> connect_task();
  Task<void> start_scan(std::shared_ptr<ble::Adapter> adapter);
  Task<void> scan_watchdog(std::shared_ptr<ble::Adapter> adapter, std::uint64_t scan);
  Task<void> read_registered_key();
  Task<void> handle_event(std::shared_ptr<ble::Adapter> adapter, ble::CentralEvent e);
  Task<void> on_device_updated(std::shared_ptr<ble::Adapter> adapter, std::string id);
  Task<void> attempt(std::shared_ptr<ble::Adapter> adapter, std::string id);
  Task<void> on_device_connected(std::shared_ptr<ble::Adapter> adapter, std::string id);
  Task<void> on_device_disconnected(std::shared_ptr<ble::Adapter> adapter, std::string id);
  Task<bool> register_connected_device(std::string name);
  Task<void> let_go(std::shared_ptr<ble::Adapter> adapter, std::shared_ptr<ble::Peripheral> p,
                    bool ours);
  Task<void> first_message_later(std::uint64_t connection);
  Task<void> disconnect_key();
  void release_key();
  void connect_task_ended();

  // The accepted key's replies (key_link_replies.cpp).
  // Back onto the strand from the bus thread, at once when the strand is free.
  Task<void> enter_strand_from_here();
  Task<void> read_notifications(std::shared_ptr<ble::Peripheral> key, std::uint64_t connection);
  Task<void> handle_notification(const std::shared_ptr<ble::Peripheral>& key,
                                 std::uint64_t connection, const std::string& name,
                                 const ble::Notification& n);
  Task<void> process_reply(std::vector<std::string> fields);
  void first_message(std::uint64_t connection);
  Task<void> check_reply(const std::vector<std::string>& a, Purpose purpose, std::uint64_t claim);
  void enrolment_reply(const std::vector<std::string>& a, std::uint64_t claim);
  void removal_reply(const std::vector<std::string>& a, Purpose purpose, std::uint64_t claim);
  void busy_reply(const std::vector<std::string>& a, Purpose purpose, std::uint64_t claim);
  Task<void> choose_enroll_slot(std::vector<std::string> slots, std::uint64_t claim);
  Task<void> send_enroll_command(std::uint64_t claim);
  Task<void> delete_finger_auth_compare(std::string authdoneslot);
  Task<void> send_delete_finger_command(std::uint8_t finger, std::uint64_t claim);

  const KeyLinkEnv env_;
  boost::asio::strand<LinkExecutor> strand_;
  LinkLog log_;

  // The BLE manager: made once by init; null means BLE is off.
  bool initialised_ = false;
  std::shared_ptr<ble::Central> manager_;

  // The connect task, its adapter and its scan.
  ConnectTask connect_task_ = ConnectTask::Stopped;
  std::shared_ptr<ble::Adapter> adapter_;
  std::uint64_t scan_number_ = 0;  // counts scan (re)starts; a watchdog serves one
  bool scan_timed_out_ = false;
  std::set<std::string> passed_over_;  // refused in this scan

  // The key in flight or accepted.
  KeyPhase key_phase_ = KeyPhase::None;
  std::shared_ptr<ble::Peripheral> attempt_;
  std::shared_ptr<ble::Peripheral> key_;
  std::string device_name_;
  std::uint64_t connection_ = 0;  // counts acceptances
  bool first_message_sent_ = false;  // BLEFIRSTMSG

  // The command pending on the key and the claim that holds it (0: none).
  Purpose purpose_ = Purpose::None;
  std::uint64_t claim_ = 0;
  std::uint64_t last_claim_ = 0;
  AwaitedReply awaited_ = AwaitedReply::None;
  bool check_passed_ = false;  // the deletion's finger check passed under this claim
  std::optional<SingleFingerPrint> finger_to_delete_;
  std::optional<std::string> finger_to_enroll_;
  std::optional<std::uint8_t> enroll_slot_;
};

}  // namespace vx::bluetooth
