#pragma once
// What the key link tells the pages, as typed events handed to a sink, and
// how each reads as the page event "bluetoothevent".
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace vx::bluetooth {

// The device command pending on the key (COMMAND_PURPOSE).
enum class Purpose { None, PassViewAuthCheck, ToDeleteFinger, Enroll };
// "NONE", "PASSVIEWAUTHCHECk", "TODELETEFINGER", "ENROLL".
const char* purpose_text(Purpose p);

struct DeviceConnected {
  std::string device_name;
};
struct DeviceDisconnected {};
struct FirstMessage {};
struct AuthResponse {
  bool authsuccess = false;
  Purpose purpose = Purpose::None;
  std::optional<std::string> details;
  std::optional<std::string> reason;
};
struct CommandError {
  Purpose purpose = Purpose::None;  // the reason is always "failedtowrite"
};
struct DeviceBusy {
  Purpose purpose = Purpose::None;
};
struct FingerDeleted {
  Purpose purpose = Purpose::None;
  bool fingerdeleted = false;
  std::optional<std::string> reason;
};
struct EnrollResult {
  bool enrollsuccess = false;
  std::string reason;
  std::optional<std::string> value;  // the slot or the progress count
};

using LinkEvent = std::variant<DeviceConnected, DeviceDisconnected, FirstMessage, AuthResponse,
                               CommandError, DeviceBusy, FingerDeleted, EnrollResult>;
// Called on the link's strand, one event at a time in the link's order.
using LinkEventSink = std::function<void(const LinkEvent&)>;

// The event's own record ({"device_name":…,"is_connected":…}, {"authsuccess":…} …).
nlohmann::json event_record(const LinkEvent& e);
// The "bluetoothevent" payload {"data":…,"type":…}; none for a passed check
// of a deletion, which the link goes on with instead of telling the pages.
std::optional<std::string> page_event_payload(const LinkEvent& e);

// The kind as the delivery's log record names it ("DeviceConnected", "blefirstmessage" …).
const char* event_log_name(const LinkEvent& e);

}  // namespace vx::bluetooth
