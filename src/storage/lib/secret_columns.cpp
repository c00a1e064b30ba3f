/*
 * Turns plain column values into authenticated text and back, with one 32-byte key held in memory
 * for the process. seal_column and open_column both fetch the key through installation_key, which
 * answers from KeyState once a load has succeeded. Calling prepare_installation_key first makes
 * the load, and a possible unlock prompt, happen before a column is touched. A seal without the
 * key is an error, while an open that fails gives no value and a log record.
 */
#include "storage/lib/secret_columns.hpp"

#include <sodium.h>

#include <functional>
#include <mutex>
#include <vector>

#include "storage/lib/db_log.hpp"
#include "platform/folders/folders.hpp"
#include "platform/secret_store/installation_key.hpp"
#include "platform/secret_store/key_file_store.hpp"
#include "platform/secret_store/libsecret_store.hpp"
#include "logger/call_site.hpp"
#include "base/text/base64.hpp"

namespace vx::db {
namespace {

constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

struct KeyState {
  std::mutex mutex;
  std::shared_ptr<secret_store::SecretStore> primary;
  std::shared_ptr<secret_store::SecretStore> fallback;
  std::optional<secret_store::InstallationKey> key;
  // The person refused to unlock the keyring that holds the key: not asked
  // again in this run, and nothing is sealed with another key.
  std::optional<AppError> refused;
};

KeyState& key_state() {
  static KeyState state;
  return state;
}

void log_new_key_in_file(const secret_store::InstallationKey& key, std::string_view store) {
  using secret_store::FallbackReason;
  const char* text =
      key.fallback_reason == FallbackReason::NoUnlockedDefault
          ? "db_secrets The Secret Service has no unlocked default keyring, the installation key "
            "is kept in a key file"
          : "db_secrets No Secret Service answered, the installation key is kept in a key file";
  log_record(text, LogLevel::Warning,
             nlohmann::json{{"error", key.primary_error}, {"store", std::string(store)}},
             kDbLibFile);
}

// Holds the mutex through the load, so concurrent callers wait, even while a person is being
// asked, and then get the same key. A refusal is the one failure remembered; after other errors
// the next call tries the stores again.
AppResult<std::array<std::uint8_t, 32>> installation_key(
    const std::function<void()>& before_unlock_prompt = {}) {
  KeyState& state = key_state();
  std::lock_guard lock(state.mutex);
  if (state.key) return state.key->bytes;
  if (state.refused) return err(*state.refused);
  // A non-null primary set by set_secret_stores_for_tests is kept, together with its fallback.
  if (!state.primary) {
    auto folder = folders::find_data_folder();
    state.primary = secret_store::make_libsecret_store(folder ? folder->string() : std::string());
    state.fallback = secret_store::make_key_file_store(folders::config_folder());
  }
  secret_store::UnlockPrompt prompt;
  prompt.before_asking = before_unlock_prompt;
  auto key =
      secret_store::load_or_create_installation_key(*state.primary, *state.fallback, &prompt);
  if (!key) {
    if (prompt.refused) state.refused = key.error();
    return err(std::move(key).error());
  }
  // Reached on a load and not for a cached key, so the warning is not repeated for each seal.
  if (key->fallback_reason != secret_store::FallbackReason::None) {
    log_new_key_in_file(*key, state.fallback->kind());
  }
  state.key = std::move(key).value();
  return state.key->bytes;
}

void log_unopenable(std::string_view column, const char* why,
                    CallSite where = CallSite::current()) {
  log_record("db_crud open_column Error sealed value cannot be opened, read as absent",
             LogLevel::Error, nlohmann::json{{"column", std::string(column)}, {"reason", why}},
             kDbCrudFile, where);
}

}  // namespace

AppResult<std::string> seal_column(std::string_view plain, std::string_view column) {
  auto key = installation_key();
  // Nothing is written in the clear: without the key the write fails.
  if (!key) {
    return err(AppError::database("installation key not available: " + key.error().display()));
  }
  // The layout is 24 nonce bytes, the ciphertext and 16 tag bytes. A 5-byte value makes 45 bytes,
  // 60 base64 characters and, with the prefix, 63 stored ones.
  std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
  // Each seal needs a fresh nonce: reusing one under the same key would break the cipher's
  // secrecy. Equal values therefore give different stored text.
  randombytes_buf(sealed.data(), kNonceSize);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      sealed.data() + kNonceSize, &written, reinterpret_cast<const unsigned char*>(plain.data()),
      plain.size(), reinterpret_cast<const unsigned char*>(column.data()), column.size(), nullptr,
      sealed.data(), key->data());
  sealed.resize(kNonceSize + written);
  return std::string(kSealedPrefix) + base64_standard_encode(sealed);
}

std::optional<std::string> open_column(std::string_view stored, std::string_view column) {
  if (stored.substr(0, kSealedPrefix.size()) != kSealedPrefix) {
    log_unopenable(column, "not a sealed value");
    return std::nullopt;
  }
  std::string_view text = stored.substr(kSealedPrefix.size());
  auto decoded = base64_standard_decode(text);
  // Below 40 bytes the length subtraction further down would wrap around; exactly 40 is a sealed
  // empty string.
  if (!decoded || decoded->size() < kNonceSize + kTagSize) {
    log_unopenable(column, "damaged sealed value");
    return std::nullopt;
  }
  auto key = installation_key();
  if (!key) {
    log_unopenable(column, "installation key not available");
    return std::nullopt;
  }
  const Bytes& sealed = *decoded;
  const std::size_t length = sealed.size();
  std::string plain(length - kNonceSize - kTagSize, '\0');
  unsigned long long plain_length = 0;
  // The tag covers the ciphertext and the column name, so a value sealed for another column fails
  // here just like one with a changed byte.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plain_length, nullptr,
          sealed.data() + kNonceSize, length - kNonceSize,
          reinterpret_cast<const unsigned char*>(column.data()), column.size(), sealed.data(),
          key->data()) != 0) {
    log_unopenable(column, "sealed with another key or altered");
    return std::nullopt;
  }
  plain.resize(plain_length);
  return plain;
}

AppResult<Unit> prepare_installation_key(const std::function<void()>& before_unlock_prompt) {
  auto key = installation_key(before_unlock_prompt);
  if (!key) return err(std::move(key).error());
  return Unit{};
}

void set_secret_stores_for_tests(std::shared_ptr<secret_store::SecretStore> primary,
                                 std::shared_ptr<secret_store::SecretStore> fallback) {
  KeyState& state = key_state();
  std::lock_guard lock(state.mutex);
  state.primary = std::move(primary);
  state.fallback = std::move(fallback);
  // Without these two resets the cached key or refusal would be returned before the new stores are
  // asked.
  state.key.reset();
  state.refused.reset();
}

}  // namespace vx::db
