/*
 * Fills a KeyLinkEnv with the shell's page events and desktop notification, a BlueZ central, the
 * link settings and the login entries, then moves it into a new KeyLink.
 */
#include "program/key_link_binding.hpp"

#include "platform/ble/bluez/bluez_central.hpp"
#include "session/page_events.hpp"

namespace vx {

std::shared_ptr<bluetooth::KeyLink> make_program_key_link(std::shared_ptr<Runtime> runtime,
                                                          login::LoginEnv login) {
  bluetooth::KeyLinkEnv env;
  env.runtime = std::move(runtime);
  env.events = [](const bluetooth::LinkEvent& e) {
    // An event for which page_event_payload gives nothing is dropped, so no page hears of it.
    if (auto payload = bluetooth::page_event_payload(e)) send_to_frontend("bluetoothevent", *payload);
  };
  env.send_desktop_notification = [](const std::string& text) { send_desktop_notification(text); };
  env.make_central = [] { return ble::create_bluez_central(); };
  env.settings = bluetooth::link_settings_from_environment();
  env.login = std::move(login);
  return bluetooth::KeyLink::create(std::move(env));
}

}  // namespace vx
