#include "commands/device_link_commands.hpp"

#include "flows/device_registration/device_registration.hpp"
#include "records/structs/app_state.hpp"

namespace vx::commands {
namespace {

bluetooth_processing::RegistrationEnv registration_env(const CommandCall& call) {
  return services_of(call.services).registration;
}

std::shared_ptr<bluetooth::KeyLink> key_link(const CommandCall& call) {
  return services_of(call.services).key_link;
}

// A call whose services hold no key link (a body run alone) is refused.
CommandAnswer no_key_link() { return reject_with("the key link is not running"); }

}  // namespace

Task<CommandAnswer> connecttodevice(CommandCall call) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return answer_value(co_await link->connecttodevice());
}

Task<CommandAnswer> disconnectthedevice(CommandCall call) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return answer_value(co_await link->disconnectthedevice());
}

Task<CommandAnswer> isbleconnected(CommandCall call) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return answer_value(co_await link->isbleconnected());
}

Task<CommandAnswer> getbledevice(CommandCall call, MobileNoRequest r) {
  co_return answer_record(
      co_await bluetooth_processing::getbledevice(registration_env(call), std::move(r.mobileno)));
}

Task<CommandAnswer> getuserfingerprint(CommandCall call, DeviceFingerprintsRequest r) {
  co_return answer_record(co_await bluetooth_processing::getuserfingerprint(
      registration_env(call), std::move(r.mobileno), std::move(r.deviceid)));
}

Task<CommandAnswer> adduserfingerprint(CommandCall call, AddFingerprintRequest r) {
  co_return answer_record(co_await bluetooth_processing::adduserfingerprint(
      registration_env(call), std::move(r.mobileno), std::move(r.deviceid),
      std::move(r.fingerprintslotname), std::move(r.fingerprintid)));
}

Task<CommandAnswer> deleteuserfingerprint(CommandCall call, DeleteFingerprintRequest r) {
  co_return answer_record(co_await bluetooth_processing::deleteuserfingerprint(
      registration_env(call), std::move(r.mobileno), std::move(r.deviceid),
      std::move(r.fingerprintslotid)));
}

Task<CommandAnswer> startenrollprocess(CommandCall call, EnrollRequest r) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return co_await link->startenrollprocess(std::move(r.fingertoenroll));
}

Task<CommandAnswer> passviewauthcommand(CommandCall call) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return co_await link->passviewauthcommand();
}

Task<CommandAnswer> deletefingerauthcommand(CommandCall call, DeleteFingerAuthRequest r) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return co_await link->deletefingerauthcommand(std::move(r.fingertodelete));
}

Task<CommandAnswer> resetdeleteprocess(CommandCall call) {
  auto link = key_link(call);
  if (!link) co_return no_key_link();
  co_return co_await link->resetdeleteprocess();
}

}  // namespace vx::commands
