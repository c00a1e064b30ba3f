#include "program/key_link_binding.hpp"

#include "app_services/neighbour_services.hpp"
#include "commands/device_link_commands.hpp"
#include "platform/ble/bluez/bluez_central.hpp"
#include "session/page_events.hpp"

namespace vx {
namespace {

Task<AppResult<Unit>> start_link(std::shared_ptr<bluetooth::KeyLink> link) {
  co_await link->init();
  co_return Unit{};
}

}  // namespace

std::shared_ptr<bluetooth::KeyLink> make_program_key_link(std::shared_ptr<Runtime> runtime) {
  bluetooth::KeyLinkEnv env;
  env.runtime = std::move(runtime);
  env.events = [](const bluetooth::LinkEvent& e) {
    if (auto payload = bluetooth::page_event_payload(e)) send_to_frontend("bluetoothevent", *payload);
  };
  env.send_desktop_notification = [](const std::string& text) { send_desktop_notification(text); };
  env.make_central = [] { return ble::create_bluez_central(); };
  env.settings = bluetooth::link_settings_from_environment();
  return bluetooth::KeyLink::create(std::move(env));
}

void bind_key_link(std::shared_ptr<bluetooth::KeyLink> link) {
  commands::use_device_link({link});
  neighbours().ble_init = [link] { return start_link(link); };
}

}  // namespace vx
