#include "commands/device_link_commands.hpp"

#include <mutex>

#include "app_services/service_calls.hpp"
#include "flows/device_registration/device_registration.hpp"
#include "records/structs/app_state.hpp"
#include "session/page_events.hpp"
#include "session/session_state.hpp"

namespace vx::commands {
namespace {

std::mutex g_mutex;
DeviceLinkEnv& env_cell() {
  static DeviceLinkEnv env;
  return env;
}

std::shared_ptr<bluetooth::KeyLink> link() {
  std::lock_guard lock(g_mutex);
  return env_cell().link;
}

}  // namespace

void use_device_link(DeviceLinkEnv env) {
  {
    std::lock_guard lock(g_mutex);
    env_cell() = std::move(env);
  }
  auto emit = [](const std::string& event, const std::string& payload) {
    send_to_frontend(event, payload);
  };
  bluetooth_processing::set_registration_hooks({emit, [] { lib_logout(LogoutOrigin::NoToken); }});
  auto hooks = session::logout_hooks();
  hooks.forget_fingerprint_key = [] {
    if (auto l = link()) l->forget_fingerprint_key();
  };
  session::set_logout_hooks(std::move(hooks));
}

Task<void> reset_device_command() {
  if (auto l = link()) co_await l->reset_command_purpose();
}

Task<CommandAnswer> connecttodevice() {
  co_return answer_value(co_await link()->connecttodevice());
}

Task<CommandAnswer> disconnectthedevice() {
  co_return answer_value(co_await link()->disconnectthedevice());
}

Task<CommandAnswer> isbleconnected() { co_return answer_value(co_await link()->isbleconnected()); }

Task<CommandAnswer> getbledevice(MobileNoRequest r) {
  co_return answer_record(co_await bluetooth_processing::getbledevice(std::move(r.mobileno)));
}

Task<CommandAnswer> getuserfingerprint(DeviceFingerprintsRequest r) {
  co_return answer_record(co_await bluetooth_processing::getuserfingerprint(
      std::move(r.mobileno), std::move(r.deviceid)));
}

Task<CommandAnswer> adduserfingerprint(AddFingerprintRequest r) {
  co_return answer_record(co_await bluetooth_processing::adduserfingerprint(
      std::move(r.mobileno), std::move(r.deviceid), std::move(r.fingerprintslotname),
      std::move(r.fingerprintid)));
}

Task<CommandAnswer> deleteuserfingerprint(DeleteFingerprintRequest r) {
  co_return answer_record(co_await bluetooth_processing::deleteuserfingerprint(
      std::move(r.mobileno), std::move(r.deviceid), std::move(r.fingerprintslotid)));
}

Task<CommandAnswer> startenrollprocess(EnrollRequest r) {
  co_return co_await link()->startenrollprocess(std::move(r.fingertoenroll));
}

Task<CommandAnswer> passviewauthcommand() { co_return co_await link()->passviewauthcommand(); }

Task<CommandAnswer> deletefingerauthcommand(DeleteFingerAuthRequest r) {
  co_return co_await link()->deletefingerauthcommand(std::move(r.fingertodelete));
}

Task<CommandAnswer> resetdeleteprocess() { co_return co_await link()->resetdeleteprocess(); }

}  // namespace vx::commands
