#include "platform/secret_store/installation_key.hpp"

#include <sodium.h>

#include <algorithm>

#include "utils/text/base64.hpp"

namespace vx::secret_store {
namespace {

std::string encode_key(const std::array<std::uint8_t, kInstallationKeySize>& key) {
  return base64_standard_encode(key);
}

AppResult<InstallationKey> decode_key(const std::string& text, KeySource source,
                                      std::string_view store_kind) {
  InstallationKey key;
  key.source = source;
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) {
    trimmed.pop_back();
  }
  auto bytes = base64_standard_decode(trimmed);
  if (!bytes || bytes->size() != key.bytes.size()) {
    return err(
        AppError::internal("installation key in the " + std::string(store_kind) + " is damaged"));
  }
  std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
  return key;
}

InstallationKey new_key(KeySource source) {
  InstallationKey key;
  key.source = source;
  randombytes_buf(key.bytes.data(), key.bytes.size());
  return key;
}

AppResult<InstallationKey> from_fallback(SecretStore& fallback, std::string primary_error) {
  auto found = fallback.lookup(kInstallationKeyName);
  if (!found) return err(std::move(found).error());
  if (*found) {
    auto key = decode_key(**found, KeySource::Fallback, fallback.kind());
    if (key) key->primary_error = std::move(primary_error);
    return key;
  }
  InstallationKey key = new_key(KeySource::Fallback);
  auto stored = fallback.store(kInstallationKeyName, encode_key(key.bytes));
  if (!stored) return err(std::move(stored).error());
  key.primary_error = std::move(primary_error);
  return key;
}

}  // namespace

AppResult<InstallationKey> load_or_create_installation_key(SecretStore& primary,
                                                           SecretStore& fallback) {
  if (sodium_init() < 0) return err(AppError::internal("libsodium cannot start"));
  auto found = primary.lookup(kInstallationKeyName);
  if (!found) return from_fallback(fallback, found.error().display());
  if (*found) return decode_key(**found, KeySource::Primary, primary.kind());

  // The primary answers but holds no key: an earlier run may have used the
  // fallback, whose key must stay in use.
  InstallationKey key;
  auto earlier = fallback.lookup(kInstallationKeyName);
  if (earlier && *earlier) {
    auto decoded = decode_key(**earlier, KeySource::Primary, fallback.kind());
    if (!decoded) return decoded;
    key = std::move(decoded).value();
  } else {
    key = new_key(KeySource::Primary);
  }
  auto stored = primary.store(kInstallationKeyName, encode_key(key.bytes));
  if (!stored) {
    if (earlier && *earlier) {
      key.source = KeySource::Fallback;
      key.primary_error = stored.error().display();
      return key;
    }
    return from_fallback(fallback, stored.error().display());
  }
  return key;
}

}  // namespace vx::secret_store
