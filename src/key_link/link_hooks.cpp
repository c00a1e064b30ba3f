/*
 * Keeps the link's hooks and timing settings for the whole process, both behind one mutex. Callers
 * get copies, so they use them without the lock. Settings come from the environment at first use
 * unless they were set before.
 */
#include "key_link/link_hooks.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "key_link/link_log_file.hpp"
#include "platform/ble/bluez/bluez_central.hpp"
#include "logger/log_record.hpp"

namespace vx::bluetooth {
namespace {

std::mutex g_mutex;
LinkHooks& hooks_cell() {
  static LinkHooks h;
  return h;
}
std::optional<LinkSettings>& settings_cell() {
  static std::optional<LinkSettings> s;
  return s;
}

// An unset or empty variable gives the fallback without a record.
std::chrono::milliseconds ms_setting(const char* name, std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  // A number too large is clamped by strtoll and then fails the range test; "12x" fails because
  // the reading stops at x.
  long long v = std::strtoll(text, &end, 10);
  // Outside 1 ms to one day: the default, with one record.
  if (*end != '\0' || v < 1 || v > 86400000LL) {
    log_record(std::string("BluetoothBackgroundProcess setting ") + name +
                   " is not a number of milliseconds, the default is used",
               LogLevel::Warning, kLinkLogFile);
    return fallback;
  }
  return std::chrono::milliseconds(v);
}

}  // namespace

void set_link_hooks(LinkHooks hooks) {
  std::lock_guard lock(g_mutex);
  hooks_cell() = std::move(hooks);
}

LinkHooks link_hooks() {
  LinkHooks h;
  {
    std::lock_guard lock(g_mutex);
    h = hooks_cell();
  }
  // Filled in on the copy; the stored hook stays empty.
  if (!h.make_central) {
    h.make_central = [] { return ble::create_bluez_central(); };
  }
  return h;
}

LinkSettings link_settings() {
  // Held while a bad value is logged, so the logger must not call back into these functions.
  std::lock_guard lock(g_mutex);
  if (!settings_cell()) {
    LinkSettings s;
    s.scan_timeout = ms_setting("VORMILEX_BLE_SCAN_TIMEOUT_MS", s.scan_timeout);
    s.first_message_delay =
        ms_setting("VORMILEX_BLE_FIRST_MESSAGE_DELAY_MS", s.first_message_delay);
    settings_cell() = s;
  }
  return *settings_cell();
}

void set_link_settings(LinkSettings settings) {
  std::lock_guard lock(g_mutex);
  settings_cell() = settings;
}

}  // namespace vx::bluetooth
