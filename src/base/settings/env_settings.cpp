/*
 * Turns environment variables into settings with built-in fallbacks. The getters at the end pass a
 * name and a default to env_or for text or to env_seconds for times, and both read through env, so
 * no value is cached. A time that fails seconds_in_range falls back and goes to warn_once, whose
 * shared state is a mutex-guarded set of reported pairs and an atomic sink pointer.
 */
#include "base/settings/env_settings.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace vx::settings {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  // Copied because a later setenv may change the storage that getenv points to.
  return std::string(v);
}

std::string env_or(const char* name, const std::string& fallback) {
  // An empty variable counts as unset here, unlike in env, which returns it as an empty string.
  auto v = env(name);
  return v && !v->empty() ? *v : fallback;
}

namespace {

std::atomic<SettingWarningSink> g_sink{nullptr};
std::mutex g_warned_mutex;
std::set<std::pair<std::string, std::string>> g_warned;

void warn_once(const char* name, const std::string& value) {
  {
    // The lock covers only the set and ends before the sink runs, so a sink that reads a setting
    // itself cannot deadlock here.
    std::lock_guard lock(g_warned_mutex);
    if (!g_warned.emplace(name, value).second) return;
  }
  const std::string message = "Setting out of range or unreadable, default used";
  if (auto sink = g_sink.load()) {
    sink(message, name, value);
  } else {
    std::fprintf(stderr, "%s: %s=%s\n", message.c_str(), name, value.c_str());
  }
}

}  // namespace

void set_setting_warning_sink(SettingWarningSink sink) { g_sink.store(sink); }

std::optional<std::chrono::seconds> seconds_in_range(const std::string& text,
                                                     std::chrono::seconds min,
                                                     std::chrono::seconds max) {
  // strtoll saturates instead of overflowing; the range check does the rest.
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(text.c_str(), &end, 10);
  // Text without digits leaves end at the start, and "10s" stops at the "s"; both are refused, as
  // is a saturated value.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || n < min.count() || n > max.count())
    return std::nullopt;
  return std::chrono::seconds(n);
}

std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback,
                                 std::chrono::seconds min, std::chrono::seconds max) {
  auto v = env(name);
  if (!v || v->empty()) return fallback;
  auto seconds = seconds_in_range(*v, min, max);
  if (!seconds) {
    warn_once(name, *v);
    return fallback;
  }
  return *seconds;
}

std::chrono::seconds env_seconds(const char* name, std::chrono::seconds fallback) {
  // "86400" passes and "86401" gives the fallback, which itself is not checked against the range.
  return env_seconds(name, fallback, std::chrono::seconds(1), std::chrono::hours(24));
}

// Defaults are the maker's public service addresses.
std::string backend_url() { return env_or("VORMILEX_BACKEND_URL", "https://api.vormilex.com/"); }
std::string ca_bundle() { return env_or("VORMILEX_CA_BUNDLE", ""); }
std::string ip_echo_url() { return env_or("VORMILEX_IP_ECHO_URL", "https://api.ipify.org"); }
std::string favicon_url() { return env_or("VORMILEX_FAVICON_URL", "https://www.google.com"); }
std::string update_host() { return env_or("VORMILEX_UPDATE_HOST", "https://update.vormilex.com"); }
std::string chat_url() {
  return env_or("VORMILEX_CHAT_URL", "https://api.openai.com/v1/chat/completions");
}
std::string chat_key() { return env_or("VORMILEX_CHAT_KEY", ""); }
std::chrono::seconds connect_timeout() {
  return env_seconds("VORMILEX_CONNECT_TIMEOUT_S", std::chrono::seconds(10));
}
std::chrono::seconds total_timeout() {
  return env_seconds("VORMILEX_TIMEOUT_S", std::chrono::seconds(60));
}
std::chrono::seconds chat_timeout() {
  return env_seconds("VORMILEX_CHAT_TIMEOUT_S", std::chrono::seconds(15));
}
std::chrono::seconds db_pool_wait() {
  return env_seconds("VORMILEX_DB_POOL_WAIT_S", std::chrono::seconds(30), std::chrono::seconds(1),
                     std::chrono::minutes(10));
}

}  // namespace vx::settings
