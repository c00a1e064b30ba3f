/*
 * Renders Bluetooth characteristics and advertised properties as text and JSON from the values
 * passed in.
 */
#include "platform/ble/ble.hpp"

namespace vx::ble {

std::string characteristic_text(const Characteristic& c) {
  std::string flags;
  auto add = [&flags](bool on, const char* name) {
    if (!on) return;
    // The separator goes in front of every name but the first: read and notify give "READ |
    // NOTIFY", no flags give "[]".
    if (!flags.empty()) flags += " | ";
    flags += name;
  };
  add(c.flags.read, "READ");
  add(c.flags.write, "WRITE");
  add(c.flags.write_without_response, "WRITE_WITHOUT_RESPONSE");
  add(c.flags.notify, "NOTIFY");
  add(c.flags.indicate, "INDICATE");
  return c.uuid + " (service " + c.service_uuid + ") [" + flags + "]";
}

nlohmann::json properties_to_json(const Properties& p) {
  nlohmann::json out = nlohmann::json::object();
  out["address"] = p.address;
  // An absent name is written as null, so the key is present either way.
  out["local_name"] = p.local_name ? nlohmann::json(*p.local_name) : nlohmann::json(nullptr);
  out["services"] = p.services;
  out["rssi"] = p.rssi ? nlohmann::json(*p.rssi) : nlohmann::json(nullptr);
  out["manufacturer_data"] = p.manufacturer_data;
  out["service_data"] = p.service_data;
  return out;
}

}  // namespace vx::ble
