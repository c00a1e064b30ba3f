/*
 * Adapts the page's device and fingerprint commands to the bluetooth functions. Some commands
 * answer straight from a direct call; those that take an account number await a flow, whose Result
 * becomes a value or a rejection. bind_device_link_hooks provides the way back, from the bluetooth
 * side to page events, desktop notifications and the logout.
 */
#include "front_commands/device_link_commands.hpp"

#include "api_db_processing/bluetooth_processing/device_registration.hpp"
#include "bluetooth/bluetooth_background_process/device_commands.hpp"
#include "bluetooth/bluetooth_background_process/link_hooks.hpp"
#include "front_commands/command_args.hpp"
#include "utils/common/page_events.hpp"
#include "utils/json_forms/forms.hpp"
#include "utils/structs/app_state.hpp"

namespace vx::commands {
namespace {

template <class T>
CommandAnswer record_answer(Result<T, ApiError> r) {
  if (!r) return reject_with(r.error().to_value());
  return forms::write_value(*r);
}

// The text arguments in order; the first failure rejects the call.
Result<std::vector<std::string>, std::string> texts(const CommandCall& call,
                                                    std::initializer_list<const char*> keys) {
  // On success this holds one text for each key in the order asked, so a caller may index as far
  // as its own key list goes.
  std::vector<std::string> out;
  for (const char* key : keys) {
    auto v = read_text_arg(call.args, call.command, key);
    if (!v) return err(std::move(v).error());
    out.push_back(std::move(v).value());
  }
  return out;
}

}  // namespace

// Nothing is read or awaited: the return value of the direct call becomes the answer, and this
// body has no rejection of its own.
Task<CommandAnswer> connecttodevice(CommandCall) {
  co_return nlohmann::json(bluetooth::connecttodevice());
}
Task<CommandAnswer> disconnectthedevice(CommandCall) {
  co_return nlohmann::json(bluetooth::disconnectthedevice());
}
Task<CommandAnswer> isbleconnected(CommandCall) {
  co_return nlohmann::json(bluetooth::isbleconnected());
}

Task<CommandAnswer> getbledevice(CommandCall call) {
  auto a = texts(call, {"mobileno"});
  if (!a) co_return reject_with(a.error());
  // The texts stay in this coroutine's frame during the await, so the flow may refer to them until
  // it ends.
  auto r = co_await bluetooth::getbledevice((*a)[0]);
  co_return record_answer(std::move(r));
}

Task<CommandAnswer> getuserfingerprint(CommandCall call) {
  auto a = texts(call, {"mobileno", "deviceid"});
  if (!a) co_return reject_with(a.error());
  auto r = co_await bluetooth::getuserfingerprint((*a)[0], (*a)[1]);
  co_return record_answer(std::move(r));
}

Task<CommandAnswer> adduserfingerprint(CommandCall call) {
  auto a = texts(call, {"mobileno", "deviceid", "fingerprintslotname", "fingerprintid"});
  if (!a) co_return reject_with(a.error());
  // The four texts share one type, so a swapped order would still compile: index 2 is the slot
  // name and index 3 the fingerprint id.
  auto r = co_await bluetooth::adduserfingerprint((*a)[0], (*a)[1], (*a)[2], (*a)[3]);
  co_return record_answer(std::move(r));
}

Task<CommandAnswer> deleteuserfingerprint(CommandCall call) {
  auto a = texts(call, {"mobileno", "deviceid", "fingerprintslotid"});
  if (!a) co_return reject_with(a.error());
  auto r = co_await bluetooth::deleteuserfingerprint((*a)[0], (*a)[1], (*a)[2]);
  co_return record_answer(std::move(r));
}

Task<CommandAnswer> startenrollprocess(CommandCall call) {
  auto a = texts(call, {"fingertoenroll"});
  if (!a) co_return reject_with(a.error());
  // The result is returned as it is, so it must convert to CommandAnswer itself.
  co_return bluetooth::startenrollprocess((*a)[0]);
}

Task<CommandAnswer> passviewauthcommand(CommandCall) { co_return bluetooth::passviewauthcommand(); }

Task<CommandAnswer> deletefingerauthcommand(CommandCall call) {
  auto finger = single_finger_print_from_command(call.args);
  if (!finger) co_return reject_with(finger.error());
  co_return bluetooth::deletefingerauthcommand(std::move(finger).value());
}

Task<CommandAnswer> resetdeleteprocess(CommandCall) { co_return bluetooth::resetdeleteprocess(); }

void bind_device_link_hooks() {
  // This captures nothing, so the copies kept by the hooks do not depend on this function's
  // locals.
  auto emit = [](const std::string& event, const std::string& payload) {
    send_to_frontend(event, payload);
  };
  bluetooth::LinkHooks link;
  link.send_to_frontend = emit;
  link.send_desktop_notification = [](const std::string& text) { send_desktop_notification(text); };
  // Handed over only when both members are set; emit was copied into it and can still be used
  // below.
  bluetooth::set_link_hooks(std::move(link));
  // Registration gets the same event sender, plus a logout that gives NoToken as its origin.
  bluetooth_processing::set_registration_hooks({emit, [] { lib_logout(LogoutOrigin::NoToken); }});
  bluetooth::install_fingerprint_logout_hook();
}

}  // namespace vx::commands
