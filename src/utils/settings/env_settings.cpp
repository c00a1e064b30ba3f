/*
 * Looks up each setting at the moment of the call and keeps nothing in between. The named getters
 * go through env_or for texts and env_seconds for durations; both build on env and treat an empty
 * variable like an unset one.
 */
#include "utils/settings/env_settings.hpp"

#include <cstdlib>

namespace vx::settings {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  // The copy stays valid when a later setenv changes the variable, which the pointer from getenv
  // need not.
  return std::string(v);
}

std::string env_or(const char* name, const std::string& fallback) {
  auto v = env(name);
  return v && !v->empty() ? *v : fallback;
}

std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback) {
  auto v = env(name);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  // The whole text must be a number above zero: "15" gives 15 seconds, while "15s", "abc", "0" and
  // "-3" give the fallback.
  if (end == v->c_str() || *end != '\0' || n <= 0) return fallback;
  return std::chrono::seconds(n);
}

// Defaults are the maker's public service addresses.
std::string backend_url() { return env_or("VORMILEX_BACKEND_URL", "https://api.vormilex.com/"); }
std::string ca_bundle() { return env_or("VORMILEX_CA_BUNDLE", ""); }
std::string ip_echo_url() { return env_or("VORMILEX_IP_ECHO_URL", "https://api.ipify.org"); }
std::string favicon_url() {
  return env_or("VORMILEX_FAVICON_URL", "https://www.google.com");
}
std::string update_host() { return env_or("VORMILEX_UPDATE_HOST", "https://update.vormilex.com"); }
std::string chat_url() {
  return env_or("VORMILEX_CHAT_URL", "https://api.openai.com/v1/chat/completions");
}
std::string chat_key() { return env_or("VORMILEX_CHAT_KEY", ""); }
std::chrono::seconds connect_timeout() {
  // A value of 0 gives the default of 10 seconds, so the limit cannot be switched off this way.
  return env_seconds("VORMILEX_CONNECT_TIMEOUT_S", std::chrono::seconds(10));
}
std::chrono::seconds total_timeout() {
  return env_seconds("VORMILEX_TIMEOUT_S", std::chrono::seconds(60));
}
std::chrono::seconds chat_timeout() {
  return env_seconds("VORMILEX_CHAT_TIMEOUT_S", std::chrono::seconds(15));
}
std::chrono::seconds db_pool_wait() {
  return env_seconds("VORMILEX_DB_POOL_WAIT_S", std::chrono::seconds(30));
}

}  // namespace vx::settings
