#include "commands/device_link_commands.hpp"

#include "flows/device_registration/device_registration.hpp"
#include "app_services/service_calls.hpp"
#include "key_link/device_commands.hpp"
#include "key_link/link_hooks.hpp"
#include "session/page_events.hpp"
#include "records/structs/app_state.hpp"

namespace vx::commands {

Task<CommandAnswer> connecttodevice() { co_return answer_value(bluetooth::connecttodevice()); }

Task<CommandAnswer> disconnectthedevice() {
  co_return answer_value(bluetooth::disconnectthedevice());
}

Task<CommandAnswer> isbleconnected() { co_return answer_value(bluetooth::isbleconnected()); }

Task<CommandAnswer> getbledevice(MobileNoRequest r) {
  co_return answer_record(co_await bluetooth::getbledevice(std::move(r.mobileno)));
}

Task<CommandAnswer> getuserfingerprint(DeviceFingerprintsRequest r) {
  co_return answer_record(
      co_await bluetooth::getuserfingerprint(std::move(r.mobileno), std::move(r.deviceid)));
}

Task<CommandAnswer> adduserfingerprint(AddFingerprintRequest r) {
  co_return answer_record(co_await bluetooth::adduserfingerprint(
      std::move(r.mobileno), std::move(r.deviceid), std::move(r.fingerprintslotname),
      std::move(r.fingerprintid)));
}

Task<CommandAnswer> deleteuserfingerprint(DeleteFingerprintRequest r) {
  co_return answer_record(co_await bluetooth::deleteuserfingerprint(
      std::move(r.mobileno), std::move(r.deviceid), std::move(r.fingerprintslotid)));
}

Task<CommandAnswer> startenrollprocess(EnrollRequest r) {
  co_return bluetooth::startenrollprocess(std::move(r.fingertoenroll));
}

Task<CommandAnswer> passviewauthcommand() { co_return bluetooth::passviewauthcommand(); }

Task<CommandAnswer> deletefingerauthcommand(DeleteFingerAuthRequest r) {
  co_return bluetooth::deletefingerauthcommand(std::move(r.fingertodelete));
}

Task<CommandAnswer> resetdeleteprocess() { co_return bluetooth::resetdeleteprocess(); }

void bind_device_link_hooks() {
  auto emit = [](const std::string& event, const std::string& payload) {
    send_to_frontend(event, payload);
  };
  bluetooth::LinkHooks link;
  link.send_to_frontend = emit;
  link.send_desktop_notification = [](const std::string& text) { send_desktop_notification(text); };
  bluetooth::set_link_hooks(std::move(link));
  bluetooth_processing::set_registration_hooks({emit, [] { lib_logout(LogoutOrigin::NoToken); }});
  bluetooth::install_fingerprint_logout_hook();
}

}  // namespace vx::commands
