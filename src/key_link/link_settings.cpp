/*
 * Reads the link's two timings in milliseconds from environment variables, keeping a setting's
 * built-in default when its variable is unset, empty or unusable.
 */
#include <cstdlib>

#include "key_link/key_link_env.hpp"
#include "key_link/link_log_texts.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {
namespace {

std::chrono::milliseconds ms_setting(const char* name, std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // Text such as "250ms" stops the parse before the terminator and is refused; an overflowing
  // number is clamped by strtoll and fails the range.
  if (*end != '\0' || v < 1 || v > 86400000LL) {
    log_record(std::string(log_text::kSettingPrefix) + name + log_text::kSettingSuffix,
               LogLevel::Warning, log_text::kLinkFile);
    return fallback;
  }
  return std::chrono::milliseconds(v);
}

}  // namespace

LinkSettings link_settings_from_environment() {
  LinkSettings s;
  s.scan_timeout = ms_setting("VORMILEX_BLE_SCAN_TIMEOUT_MS", s.scan_timeout);
  s.first_message_delay = ms_setting("VORMILEX_BLE_FIRST_MESSAGE_DELAY_MS", s.first_message_delay);
  return s;
}

}  // namespace vx::bluetooth
