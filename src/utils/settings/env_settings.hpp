#pragma once
// Settings that come from the environment (a trusted ".env" file may set
// them). Read on every call so that a test can change them with setenv.
#include <chrono>
#include <optional>
#include <string>

namespace vx::settings {

// The raw variable, or none when unset.
std::optional<std::string> env(const char* name);
std::string env_or(const char* name, const std::string& fallback);
// A positive whole number of seconds, or the fallback when unset or unreadable.
std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback);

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
