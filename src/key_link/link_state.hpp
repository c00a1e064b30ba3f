#pragma once
// The state of the fingerprint key link, under one mutex: the pending device
// command with its claim number, the fingers it concerns, the reply the key
// owes, the key in flight and the accepted key, the first-message flag and
// the connect task's scan. Every holder takes the lock for one read or one
// change and never across a wait on the device.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/ble/ble.hpp"
#include "records/structs/app_state.hpp"

namespace vx::bluetooth {

inline constexpr const char* kNone = "NONE";
inline constexpr const char* kToDeleteFinger = "TODELETEFINGER";
inline constexpr const char* kEnroll = "ENROLL";
inline constexpr const char* kPassViewAuthCheck = "PASSVIEWAUTHCHECk";

// The frame written to the key whose reply is awaited.
struct OpenFrame {
  std::string reply_code;  // "14", "16", "13" or "18"
  std::uint64_t claim = 0;
};

struct LinkState {
  std::mutex mutex;

  // COMMAND_PURPOSE and the claim that holds it (0: none).
  std::string purpose = kNone;
  std::uint64_t claim = 0;
  std::uint64_t last_claim = 0;
  std::optional<SingleFingerPrint> finger_to_delete;
  std::optional<std::string> finger_to_enroll;
  std::optional<std::uint8_t> enroll_slot;
  std::optional<OpenFrame> open_frame;
  // The claim whose finger check passed and whose deletion may go on.
  std::uint64_t delete_check_claim = 0;

  // BLE_MANAGER: set once by init; null inside means no manager.
  bool manager_set = false;
  std::shared_ptr<ble::Central> manager;

  // The key connected by an attempt and not yet accepted or refused.
  std::shared_ptr<ble::Peripheral> attempt;
  bool continue_to_connection = false;
  // CONNECTED_PERIPHERAL (accepted only) and CONNECTED_DEVICE.
  std::shared_ptr<ble::Peripheral> connected_peripheral;
  std::optional<std::pair<std::string, std::string>> connected_device;
  std::uint64_t connection_number = 0;  // counts acceptances
  bool blefirstmsg = false;

  // The one connect task of the adapter and its scan.
  bool connect_task_running = false;
  std::shared_ptr<ble::Adapter> adapter;
  std::uint64_t scan_number = 0;  // counts scan (re)starts; a watchdog serves one
  bool scan_timed_out = false;
  std::set<std::string> passed_over;  // refused in this scan
};

LinkState& link_state();

// Tests: back to the first values (the manager stays as set).
void reset_link_state_for_tests();

// One write hold: "NONE" becomes the purpose with a new claim number.
// Gives the claim, or the purpose pending when refused.
struct Claim {
  std::uint64_t number = 0;
  std::string pending;  // when refused
  explicit operator bool() const { return number != 0; }
};
Claim claim_command(const std::string& purpose,
                    std::optional<SingleFingerPrint> finger_to_delete = std::nullopt,
                    std::optional<std::string> finger_to_enroll = std::nullopt);

// What an end of a command empties besides the purpose.
struct EndWhat {
  bool finger_to_delete = false;
  bool enroll_state = false;      // finger to enrol and slot
  bool finger_to_enroll = false;  // the finger only
};
// Ends the command only while `claim` still holds the purpose.
bool end_claim(std::uint64_t claim, EndWhat what);
// Ends whatever command is pending now.
void end_pending_command(EndWhat what);

// The pending purpose and its claim.
std::pair<std::string, std::uint64_t> pending_command();
bool claim_is_pending(std::uint64_t claim);
// Opens the reply a frame awaits; false when the claim no longer holds.
bool open_frame_for(std::uint64_t claim, const std::string& reply_code);
void close_frame_of(std::uint64_t claim);

}  // namespace vx::bluetooth
