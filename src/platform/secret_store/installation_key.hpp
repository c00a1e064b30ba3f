#pragma once
// The per-installation 32-byte key that seals secret columns at rest.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/secret_store/secret_store.hpp"

namespace vx::secret_store {

inline constexpr const char* kInstallationKeyName = "installation-key";
inline constexpr std::size_t kInstallationKeySize = 32;

enum class KeySource { Primary, Fallback };

// Why a new key went to the fallback (the key file) rather than the primary.
enum class FallbackReason { None, NoAnswer, NoUnlockedDefault, StoreFailed };

struct InstallationKey {
  std::array<std::uint8_t, kInstallationKeySize> bytes{};
  KeySource source = KeySource::Primary;
  FallbackReason fallback_reason = FallbackReason::None;
  // Text of the primary store's failure when a new key went to the fallback.
  std::string primary_error;
};

// The person's part when the primary holds the key behind a lock.
struct UnlockPrompt {
  // Called once, just before the person is asked to unlock.
  std::function<void()> before_asking;
  // Set when they were asked and the store stayed locked.
  bool refused = false;
};

// Finds the installation key or makes a new random one, never asking the
// person unless the primary holds the key behind a lock, and never making a
// second key:
// 1. a key in the fallback (key file) is used, the primary is not asked;
// 2. the primary's key when it can be read;
// 3. the primary's locked key: the person is asked to unlock, for as long as
//    they take; a refusal is an error and nothing new is stored, as is a key
//    the primary holds but does not hand over;
// 4. no key anywhere: a new key in the primary when it can store one without
//    a prompt; otherwise (no answer, no unlocked default keyring, a failed
//    store) in the fallback (source Fallback, with the reason).
// A stored key that does not decode to 32 bytes is an error, never replaced,
// so that rows sealed with it are not lost for good.
AppResult<InstallationKey> load_or_create_installation_key(SecretStore& primary,
                                                           SecretStore& fallback,
                                                           UnlockPrompt* prompt = nullptr);

}  // namespace vx::secret_store
