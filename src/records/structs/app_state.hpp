/*
 * Holds the state records, their readers and writers, and the tables that map them to JSON in
 * vx::forms. UtilityState is the outer record: it contains an AuthDoneStruct and, optionally, a
 * BleDevice and a menu entry, while SingleFingerPrint stands apart from it. Each RecordTraits
 * pairs text names with member pointers and EnumTraits lists names by position, so a change to a
 * type has to be carried over to its table. Readers return either the value or a failure text.
 */
#pragma once

// The state shared with the pages: the utility button's state, the
// authentication flags with their times, the fingerprint key device, one
// finger slot and the utility button menu entry.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"
#include "records/json_forms/date_time.hpp"
#include "records/json_forms/enum_kind.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx {

// There is no entry for "none"; code that needs one wraps the enum in std::optional. Insert or
// move an entry only together with the names in EnumTraits below.
enum class UtilityButtonMenuItemAction {
  AddNewCredential,
  ListCredentials,
  GeneratePassword,
  UserDetails,
  BioMetric
};

// Each flag is stored apart from its time, and nothing here keeps them in step: mkey can be true
// while mkeytime is empty. Code that changes one has to take care of the other itself.
struct AuthDoneStruct {
  bool mkey = false;
  std::optional<UtcDateTime> mkeytime;
  bool ble = false;
  std::optional<UtcDateTime> bletime;
  bool operator==(const AuthDoneStruct&) const = default;
};

// A BleDevice with two empty strings is not the same as no device, which UtilityState expresses
// with an empty optional.
struct BleDevice {
  std::string bleDeviceId;
  std::string bleDeviceName;
  bool operator==(const BleDevice&) const = default;
};

// All three parts are strings, the slot included, so equality compares text: "1" and "01" count as
// different slots.
struct SingleFingerPrint {
  std::string id;
  std::string deviceFingerprintId;
  std::string fingerprintSlot;
  bool operator==(const SingleFingerPrint&) const = default;
};

// Defaults are the state the program starts with.
struct UtilityState {
  bool initDone = false;
  std::string platformid;
  std::string phone;
  std::string pass;
  // An optional json can be empty in two ways: no value at all, or a value that is JSON null. The
  // two compare as unequal, so whether two states are equal can depend on which one was stored.
  std::optional<nlohmann::json> regbledevice;
  std::optional<BleDevice> bledevice;
  bool isbluetoothconnected = false;
  bool isFingerprintAuth = false;
  std::optional<nlohmann::json> passdata;
  std::optional<nlohmann::json> searchPassData;
  bool urlDetected = false;
  std::int32_t maxAuthTime = 2;
  std::optional<nlohmann::json> urldetecteddetails;
  // Set explicitly because a default-constructed json is null; without this a fresh state would
  // hold null instead of an empty list.
  nlohmann::json chromeSessionPasses = nlohmann::json::array();
  bool blefirstmsg = false;
  AuthDoneStruct authdone;
  // Optional so that "no entry" can be told apart from AddNewCredential, whose value is 0.
  std::optional<UtilityButtonMenuItemAction> utilityformtoopen;
  std::optional<nlohmann::json> personalInfo;
  bool operator==(const UtilityState&) const = default;
};

// UtilityState
std::string serialize_utility_state(const UtilityState& state);
// The value is taken by value, so a caller that no longer needs it can move it in and avoid
// copying the whole tree.
Result<UtilityState, std::string> deserialize_utility_state(nlohmann::json value);  // object form
Result<UtilityState, std::string> deserialize_utility_state_seq(
    nlohmann::json value);  // array form
std::string serialize_utility_state_utilityformtoopen(
    const std::optional<UtilityButtonMenuItemAction>& action);
std::string serialize_utility_state_authdone(const AuthDoneStruct& authdone);
std::string serialize_utility_state_bledevice(const std::optional<BleDevice>& device);
std::string serialize_utility_state_max_auth_time(std::int32_t max_auth_time);

// AuthDoneStruct
std::string serialize_auth_done_struct(const AuthDoneStruct& authdone);
nlohmann::json auth_done_struct_to_value(const AuthDoneStruct& authdone);
Result<AuthDoneStruct, std::string> deserialize_auth_done_struct(nlohmann::json value);
Result<AuthDoneStruct, std::string> deserialize_auth_done_struct_seq(nlohmann::json value);

// BleDevice
std::string serialize_ble_device(const BleDevice& device);
Result<BleDevice, std::string> deserialize_ble_device(nlohmann::json value);
Result<BleDevice, std::string> deserialize_ble_device_seq(nlohmann::json value);

// SingleFingerPrint
nlohmann::json single_finger_print_to_value(const SingleFingerPrint& finger);
Result<SingleFingerPrint, std::string> deserialize_single_finger_print(nlohmann::json value);
Result<SingleFingerPrint, std::string> deserialize_single_finger_print_seq(nlohmann::json value);
// Text reader (one entry of a fingerprint list from the back end).
Result<SingleFingerPrint, std::string> single_finger_print_from_text(std::string_view text);

// UtilityButtonMenuItemAction
std::string serialize_utility_button_menu_item_action(UtilityButtonMenuItemAction action);
// The optional entry: null is none.
Result<std::optional<UtilityButtonMenuItemAction>, std::string>
deserialize_utility_button_menu_item_action(nlohmann::json value);

// Page command arguments, read from the call's in-memory arguments.
Result<UtilityState, std::string> utility_state_from_command(const nlohmann::json& args);
Result<AuthDoneStruct, std::string> auth_done_struct_from_command(const nlohmann::json& args);
Result<UtilityButtonMenuItemAction, std::string> utility_button_menu_item_action_from_command(
    const nlohmann::json& args);
Result<SingleFingerPrint, std::string> single_finger_print_from_command(const nlohmann::json& args);

}  // namespace vx

namespace vx::forms {

// The specializations in this namespace have to be seen before the templates are first
// instantiated for these types, which is why they sit in the header next to the types.
template <>
struct EnumTraits<UtilityButtonMenuItemAction> {
  // Position is the only link to the enum: index 2 is GeneratePassword in both. With the size
  // fixed at 5, a sixth name does not compile, but dropping one leaves an empty last name without
  // any error.
  static constexpr std::array<std::string_view, 5> names = {
      "AddNewCredential", "ListCredentials", "GeneratePassword", "UserDetails", "BioMetric"};
};

template <>
struct RecordTraits<AuthDoneStruct> {
  static constexpr std::string_view name = "AuthDoneStruct";
  // The names are separate literals, so renaming a member leaves its text name as it was. The
  // order follows the struct. Keep it so: an array carries no names, and mkeytime and bletime have
  // the same type, so only position can tell them apart there.
  static constexpr auto fields = std::make_tuple(
      field("mkey", &AuthDoneStruct::mkey), field("mkeytime", &AuthDoneStruct::mkeytime),
      field("ble", &AuthDoneStruct::ble), field("bletime", &AuthDoneStruct::bletime));
};

template <>
struct RecordTraits<BleDevice> {
  static constexpr std::string_view name = "BleDevice";
  // These names are spelled differently from bledeviceid and bledevicename in the back end's
  // device reply, so the two records do not share a JSON form and data moves between them member
  // by member.
  static constexpr auto fields = std::make_tuple(field("bleDeviceId", &BleDevice::bleDeviceId),
                                                 field("bleDeviceName", &BleDevice::bleDeviceName));
};

template <>
struct RecordTraits<SingleFingerPrint> {
  static constexpr std::string_view name = "SingleFingerPrint";
  static constexpr auto fields =
      std::make_tuple(field("id", &SingleFingerPrint::id),
                      field("deviceFingerprintId", &SingleFingerPrint::deviceFingerprintId),
                      field("fingerprintSlot", &SingleFingerPrint::fingerprintSlot));
};

template <>
struct RecordTraits<UtilityState> {
  static constexpr std::string_view name = "UtilityState";
  // Lists all 18 members in declaration order. A member added to the struct but not here still
  // compiles and still counts in operator==, yet this table would not know it. The types of
  // authdone, bledevice and utilityformtoopen have their own traits above.
  static constexpr auto fields = std::make_tuple(
      field("initDone", &UtilityState::initDone), field("platformid", &UtilityState::platformid),
      field("phone", &UtilityState::phone), field("pass", &UtilityState::pass),
      field("regbledevice", &UtilityState::regbledevice),
      field("bledevice", &UtilityState::bledevice),
      field("isbluetoothconnected", &UtilityState::isbluetoothconnected),
      field("isFingerprintAuth", &UtilityState::isFingerprintAuth),
      field("passdata", &UtilityState::passdata),
      field("searchPassData", &UtilityState::searchPassData),
      field("urlDetected", &UtilityState::urlDetected),
      field("maxAuthTime", &UtilityState::maxAuthTime),
      field("urldetecteddetails", &UtilityState::urldetecteddetails),
      field("chromeSessionPasses", &UtilityState::chromeSessionPasses),
      field("blefirstmsg", &UtilityState::blefirstmsg), field("authdone", &UtilityState::authdone),
      field("utilityformtoopen", &UtilityState::utilityformtoopen),
      field("personalInfo", &UtilityState::personalInfo));
};

}  // namespace vx::forms
