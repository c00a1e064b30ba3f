/*
 * Blanks the values of secret-looking keys throughout a JSON tree, in place. Keys are folded to
 * one spelling, then compared with a list of whole names and a list of telling parts.
 */
#include "logger/redaction.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vx::logger {
namespace {

// "Api-Key" becomes "apikey". Entries in both lists must be written in this folded form, or they
// can never match.
std::string folded(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '_' || c == '-' || c == ' ') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Whole keys (case, "_" and "-" ignored) that hold secrets in this program's
// records and requests.
constexpr std::array<std::string_view, 15> kSecretKeys = {
    "pass",           "pin",           "otp",       "key",     "credentials",   "credential",
    "credentialdata", "texttowrite",   "armedtext", "chatkey", "authorization", "networkkey",
    "channelkey",     "encryptionkey", "privatekey"};

// Parts that mark a secret wherever they appear in a key.
constexpr std::array<std::string_view, 5> kSecretParts = {"token", "password", "secret", "apikey",
                                                          "passphrase"};

bool is_json_object_or_array(const nlohmann::json& v) { return v.is_object() || v.is_array(); }

}  // namespace

bool is_secret_key(std::string_view key) {
  const std::string k = folded(key);
  // Short words match only as whole keys: "PIN" is secret, "shipping" is not. A part matches
  // anywhere, as "token" does in "access_token".
  if (std::find(kSecretKeys.begin(), kSecretKeys.end(), k) != kSecretKeys.end()) return true;
  return std::any_of(kSecretParts.begin(), kSecretParts.end(),
                     [&](std::string_view part) { return k.find(part) != std::string::npos; });
}

void redact_secrets(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (is_secret_key(it.key())) {
        // Replaces a whole object or array without descending into it; null stays, showing that no
        // value was set.
        if (!it.value().is_null()) it.value() = kRedactedText;
      } else if (is_json_object_or_array(it.value())) {
        redact_secrets(it.value());
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) {
      // Array items have no key of their own, so plain values stay and only nested containers are
      // searched.
      if (is_json_object_or_array(item)) redact_secrets(item);
    }
  }
}

}  // namespace vx::logger
