/*
 * Connects the state records to the generic JSON code in vx::forms, which learns their fields from
 * the traits in the header. Writers pass a record or a single field straight to write_text or
 * write_value. Most readers of in-memory values go through object_form or array_form, which check
 * the outer shape before the record's Codec takes over; the other readers call vx::forms directly.
 * Failures come back as strings inside the Result.
 */
#include "records/structs/app_state.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

namespace {

// The object form alone: an array or any other value is a wrong type.
template <class T>
Result<T, std::string> object_form(nlohmann::json value) {
  using C = forms::Codec<T>;
  // The shape is settled before any field is looked at, so an array fails here as "invalid type:
  // sequence", followed by what the Codec expected.
  if (!value.is_object())
    return err(forms::invalid_type(forms::describe_value(value), C::expected()));
  return C::object_from_value(value);
}

// The array form alone.
template <class T>
Result<T, std::string> array_form(nlohmann::json value) {
  using C = forms::Codec<T>;
  // The mirror of object_form: an object fails here as "map" even if its fields would fit. Neither
  // form falls back to the other.
  if (!value.is_array())
    return err(forms::invalid_type(forms::describe_value(value), C::expected()));
  return C::array_from_value(value);
}

}  // namespace

std::string serialize_utility_state(const UtilityState& state) { return forms::write_text(state); }
Result<UtilityState, std::string> deserialize_utility_state(nlohmann::json value) {
  return object_form<UtilityState>(std::move(value));
}
Result<UtilityState, std::string> deserialize_utility_state_seq(nlohmann::json value) {
  return array_form<UtilityState>(std::move(value));
}
// Writes the bare value of one field. The field's name is not passed on, so it cannot appear in
// the text. The optional goes in whole, which leaves the empty case to write_text.
std::string serialize_utility_state_utilityformtoopen(
    const std::optional<UtilityButtonMenuItemAction>& action) {
  return forms::write_text(action);
}
// The same call as in serialize_auth_done_struct, so both give the same text for the same record.
std::string serialize_utility_state_authdone(const AuthDoneStruct& authdone) {
  return forms::write_text(authdone);
}
std::string serialize_utility_state_bledevice(const std::optional<BleDevice>& device) {
  return forms::write_text(device);
}
std::string serialize_utility_state_max_auth_time(std::int32_t max_auth_time) {
  return forms::write_text(max_auth_time);
}

std::string serialize_auth_done_struct(const AuthDoneStruct& authdone) {
  return forms::write_text(authdone);
}
// Gives an in-memory value that can be placed inside a larger one without parsing text again.
nlohmann::json auth_done_struct_to_value(const AuthDoneStruct& authdone) {
  return forms::write_value(authdone);
}
Result<AuthDoneStruct, std::string> deserialize_auth_done_struct(nlohmann::json value) {
  return object_form<AuthDoneStruct>(std::move(value));
}
Result<AuthDoneStruct, std::string> deserialize_auth_done_struct_seq(nlohmann::json value) {
  return array_form<AuthDoneStruct>(std::move(value));
}

std::string serialize_ble_device(const BleDevice& device) { return forms::write_text(device); }
Result<BleDevice, std::string> deserialize_ble_device(nlohmann::json value) {
  return object_form<BleDevice>(std::move(value));
}
Result<BleDevice, std::string> deserialize_ble_device_seq(nlohmann::json value) {
  return array_form<BleDevice>(std::move(value));
}

nlohmann::json single_finger_print_to_value(const SingleFingerPrint& finger) {
  return forms::write_value(finger);
}
Result<SingleFingerPrint, std::string> deserialize_single_finger_print(nlohmann::json value) {
  return object_form<SingleFingerPrint>(std::move(value));
}
Result<SingleFingerPrint, std::string> deserialize_single_finger_print_seq(nlohmann::json value) {
  return array_form<SingleFingerPrint>(std::move(value));
}
// Starts from text, so neither of the shape checks above runs before read_text.
Result<SingleFingerPrint, std::string> single_finger_print_from_text(std::string_view text) {
  return forms::read_text<SingleFingerPrint>(text);
}

std::string serialize_utility_button_menu_item_action(UtilityButtonMenuItemAction action) {
  return forms::write_text(action);
}
// Goes around object_form and array_form because both would reject null, which is a valid input
// here.
Result<std::optional<UtilityButtonMenuItemAction>, std::string>
deserialize_utility_button_menu_item_action(nlohmann::json value) {
  return forms::read_value<std::optional<UtilityButtonMenuItemAction>>(std::move(value));
}

// The literals are the names of the command and of its argument. The compiler cannot compare them
// with the caller's spelling, so a rename has to be made by hand on both sides.
Result<UtilityState, std::string> utility_state_from_command(const nlohmann::json& args) {
  return forms::arg_from_command<UtilityState>(args, "set_utility_state", "newState");
}
Result<AuthDoneStruct, std::string> auth_done_struct_from_command(const nlohmann::json& args) {
  return forms::arg_from_command<AuthDoneStruct>(args, "updateauthdone", "authdone");
}
// Asks for the plain enum rather than the optional one, so a successful result always holds an
// entry.
Result<UtilityButtonMenuItemAction, std::string> utility_button_menu_item_action_from_command(
    const nlohmann::json& args) {
  return forms::arg_from_command<UtilityButtonMenuItemAction>(args, "openutilitybuttonformwindow",
                                                              "windowtoopen");
}
Result<SingleFingerPrint, std::string> single_finger_print_from_command(
    const nlohmann::json& args) {
  return forms::arg_from_command<SingleFingerPrint>(args, "deletefingerauthcommand",
                                                    "fingertodelete");
}

}  // namespace vx
