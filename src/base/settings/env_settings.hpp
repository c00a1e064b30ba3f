#pragma once
// Settings that come from the environment (a trusted ".env" file may set
// them). Read on every call so that a test can change them with setenv.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vx::settings {

// The raw variable, or none when unset.
std::optional<std::string> env(const char* name);
std::string env_or(const char* name, const std::string& fallback);
// A whole number of seconds from 1 s to 1 day, or the fallback when unset,
// unreadable or out of range (then with one warning per variable and value).
std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback);
// The same within [min, max]: a value outside is never used, so no caller can
// multiply it past its type.
std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback,
                                 std::chrono::seconds min, std::chrono::seconds max);

// A whole number of seconds in [min, max] read from the whole text, or none.
std::optional<std::chrono::seconds> seconds_in_range(const std::string& text,
                                                     std::chrono::seconds min,
                                                     std::chrono::seconds max);

// Where the warnings about refused settings go; this layer has no logger of
// its own. Unset, they go to standard error.
using SettingWarningSink = void (*)(const std::string& message, const std::string& name,
                                    const std::string& value);
void set_setting_warning_sink(SettingWarningSink sink);

// Back-end base URL, https, ending in "/".
std::string backend_url();
// CA certificates every HTTPS call trusts; empty means the system's.
std::string ca_bundle();
std::string ip_echo_url();
// Base address; the favicon path and query are added by the caller.
std::string favicon_url();
std::string update_host();
std::string chat_url();
std::string chat_key();
std::chrono::seconds connect_timeout();  // VORMILEX_CONNECT_TIMEOUT_S, 10
std::chrono::seconds total_timeout();    // VORMILEX_TIMEOUT_S, 60
std::chrono::seconds db_pool_wait();     // VORMILEX_DB_POOL_WAIT_S, 30
std::chrono::seconds chat_timeout();     // VORMILEX_CHAT_TIMEOUT_S, 15

}  // namespace vx::settings
