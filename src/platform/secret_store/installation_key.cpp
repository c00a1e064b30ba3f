/*
 * Decides where the installation key comes from, and makes a new one only when no store reports
 * holding one. The fallback is read first; after that the primary's finding selects between
 * reading, unlocking, failing and creating. Stores hold the key as base64 text, which decode_key()
 * turns back into bytes. Each path that cannot put a new key in the primary ends in
 * keep_in_fallback().
 */
#include "platform/secret_store/installation_key.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/text/base64.hpp"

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
  // Line ends after the base64 text are dropped before decoding, so a key file that ends in a
  // newline still works.
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) {
    trimmed.pop_back();
  }
  auto bytes = base64_standard_decode(trimmed);
  // The length must match exactly: 31 or 33 decoded bytes are an error, not padded or cut. The
  // message names the store but leaves out the text.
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

// Keeps `key` (new, held nowhere else) in the fallback.
AppResult<InstallationKey> keep_in_fallback(SecretStore& fallback, InstallationKey key,
                                            FallbackReason reason, std::string primary_error) {
  auto stored = fallback.store(kInstallationKeyName, encode_key(key.bytes));
  // A key that could not be kept is not returned, since anything sealed with it would be
  // unreadable after a restart.
  if (!stored) return err(std::move(stored).error());
  // Set here because a key whose store in the primary failed arrives marked as Primary.
  key.source = KeySource::Fallback;
  key.fallback_reason = reason;
  key.primary_error = std::move(primary_error);
  return key;
}

}  // namespace

AppResult<InstallationKey> load_or_create_installation_key(SecretStore& primary,
                                                           SecretStore& fallback,
                                                           UnlockPrompt* prompt) {
  // Must run before randombytes_buf. A repeated call gives 1, which is no failure, hence the test
  // for negative values.
  if (sodium_init() < 0) return err(AppError::internal("libsodium cannot start"));

  // A key file that cannot be read is an error too: a new key would replace
  // the one the stored rows were sealed with.
  auto in_file = fallback.lookup(kInstallationKeyName);
  // Two layers: a failed result means the lookup went wrong, an empty optional inside a good
  // result means there is no key. Only the second lets the search go on.
  if (!in_file) return err(std::move(in_file).error());
  if (*in_file) return decode_key(**in_file, KeySource::Fallback, fallback.kind());

  auto found = primary.find(kInstallationKeyName);
  if (!found) {
    // Later starts find this key in the fallback first, so it stays in use even when the primary
    // answers again.
    return keep_in_fallback(fallback, new_key(KeySource::Fallback), FallbackReason::NoAnswer,
                            found.error().display());
  }
  switch (found->standing) {
    case Finding::Standing::Readable:
      return decode_key(found->secret, KeySource::Primary, primary.kind());
    case Finding::Standing::Locked: {
      if (prompt && prompt->before_asking) prompt->before_asking();
      auto read = primary.unlock_and_read(kInstallationKeyName);
      if (!read) {
        // Lets the caller tell a failed unlock from the other errors.
        if (prompt) prompt->refused = true;
        return err(
            AppError::internal("the keyring that holds the installation key stayed locked (" +
                               read.error().detail() + ")"));
      }
      return decode_key(*read, KeySource::Primary, primary.kind());
    }
    case Finding::Standing::Unreadable:
      return err(AppError::internal("the " + std::string(primary.kind()) +
                                    " holds the installation key but did not hand it over (" +
                                    found->why_unreadable + ")"));
    case Finding::Standing::Absent:
      // The only standing that leads on to a new key; the other cases return.
      break;
  }
  if (!found->can_store) {
    return keep_in_fallback(fallback, new_key(KeySource::Fallback),
                            FallbackReason::NoUnlockedDefault, found->why_not);
  }
  InstallationKey key = new_key(KeySource::Primary);
  auto stored = primary.store(kInstallationKeyName, encode_key(key.bytes));
  if (!stored) {
    // The same bytes: should the primary have kept them after all, both agree.
    return keep_in_fallback(fallback, std::move(key), FallbackReason::StoreFailed,
                            stored.error().display());
  }
  return key;
}

}  // namespace vx::secret_store
