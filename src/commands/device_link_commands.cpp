#include "commands/device_link_commands.hpp"

#include "flows/device_registration/device_registration.hpp"
#include "key_link/device_commands.hpp"
#include "records/structs/app_state.hpp"

namespace vx::commands {
namespace {

bluetooth_processing::RegistrationEnv registration_env(const CommandCall& call) {
  return services_of(call.services).registration;
}

}  // namespace

Task<CommandAnswer> connecttodevice() { co_return answer_value(bluetooth::connecttodevice()); }

Task<CommandAnswer> disconnectthedevice() {
  co_return answer_value(bluetooth::disconnectthedevice());
}

Task<CommandAnswer> isbleconnected() { co_return answer_value(bluetooth::isbleconnected()); }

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

Task<CommandAnswer> startenrollprocess(EnrollRequest r) {
  co_return bluetooth::startenrollprocess(std::move(r.fingertoenroll));
}

Task<CommandAnswer> passviewauthcommand() { co_return bluetooth::passviewauthcommand(); }

Task<CommandAnswer> deletefingerauthcommand(DeleteFingerAuthRequest r) {
  co_return bluetooth::deletefingerauthcommand(std::move(r.fingertodelete));
}

Task<CommandAnswer> resetdeleteprocess() { co_return bluetooth::resetdeleteprocess(); }

}  // namespace vx::commands
