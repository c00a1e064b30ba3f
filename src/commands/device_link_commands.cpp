/*
 * Carries out the pages' device commands by one of two routes. Connection, enrolment and
 * finger-deletion commands pass a small step to on_key_link, which finds the link in the call's
 * services and runs the step on it. The commands that work with a mobile number go to the
 * registration flow instead, with an environment taken from the same services, and need no key
 * link.
 */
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

// Runs one step on the call's key link; a call whose services hold none (a
// body run alone) is refused. The step is kept in this frame until it ends.
template <class Step>
Task<CommandAnswer> on_key_link(CommandCall call, Step step) {
  // This shared pointer stays in the coroutine frame, so the link remains alive while the step is
  // suspended, even if the services drop theirs.
  auto link = key_link(call);
  if (!link) co_return reject_with("the key link is not running");
  // A lambda coroutine reaches its captures through the closure object, so step must outlive the
  // task it returns; awaiting it here, rather than returning it, ensures that.
  co_return co_await step(*link);
}

}  // namespace

// Not a coroutine itself: it moves the call into the frame of on_key_link and returns that task.
// The link's plain result is wrapped by answer_value, unlike in the enrolment commands below,
// whose results are returned as they come.
Task<CommandAnswer> connecttodevice(CommandCall call) {
  return on_key_link(std::move(call), [](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return answer_value(co_await link.connecttodevice());
  });
}

Task<CommandAnswer> disconnectthedevice(CommandCall call) {
  return on_key_link(std::move(call), [](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return answer_value(co_await link.disconnectthedevice());
  });
}

Task<CommandAnswer> isbleconnected(CommandCall call) {
  return on_key_link(std::move(call), [](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return answer_value(co_await link.isbleconnected());
  });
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
  // The finger is moved into the closure because r is gone once this function returns, which can
  // be before the step has finished. Capturing r by reference would leave the step reading a dead
  // object.
  auto step = [finger =
                   std::move(r.fingertoenroll)](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return co_await link.startenrollprocess(finger);
  };
  return on_key_link(std::move(call), std::move(step));
}

Task<CommandAnswer> passviewauthcommand(CommandCall call) {
  return on_key_link(std::move(call), [](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return co_await link.passviewauthcommand();
  });
}

Task<CommandAnswer> deletefingerauthcommand(CommandCall call, DeleteFingerAuthRequest r) {
  // As in startenrollprocess, the closure owns the finger, and on_key_link keeps that closure
  // until the link has answered.
  auto step = [finger =
                   std::move(r.fingertodelete)](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return co_await link.deletefingerauthcommand(finger);
  };
  return on_key_link(std::move(call), std::move(step));
}

Task<CommandAnswer> resetdeleteprocess(CommandCall call) {
  return on_key_link(std::move(call), [](bluetooth::KeyLink& link) -> Task<CommandAnswer> {
    co_return co_await link.resetdeleteprocess();
  });
}

}  // namespace vx::commands
