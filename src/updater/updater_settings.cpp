/*
 * Turns environment settings into values the updater can use directly, such as a host with a
 * scheme and a byte limit within fixed bounds.
 */
#include "updater/updater_settings.hpp"

#include <charconv>

#include "updater/updater_log.hpp"
#include "base/settings/env_settings.hpp"

namespace vx::updater {

std::string update_key_setting() { return settings::env_or("VORMILEX_UPDATE_PUBKEY", ""); }

std::string update_host_origin() {
  std::string host = settings::update_host();
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.find("://") == std::string::npos) host = "https://" + host;
  return host;
}

std::uint64_t update_max_bytes() {
  auto raw = settings::env("VORMILEX_UPDATE_MAX_BYTES");
  if (!raw || raw->empty()) return kDefaultUpdateMaxBytes;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
  // The end check refuses text after the number, so "10MB" falls back to the default, as do "1023"
  // and an overflowing number; "1024" is accepted.
  if (ec != std::errc() || end != raw->data() + raw->size() || value < 1024 ||
      value > 4ull * 1024 * 1024 * 1024) {
    log_record("updater VORMILEX_UPDATE_MAX_BYTES out of range, default used", LogLevel::Warning, nlohmann::json::object({{"value", *raw}}), kUpdaterLogFile);
    return kDefaultUpdateMaxBytes;
  }
  return value;
}

}  // namespace vx::updater
