#pragma once
// The per-installation 32-byte key that seals secret columns at rest.
#include <array>
#include <cstdint>

#include "platform/secret_store/secret_store.hpp"

namespace vx::secret_store {

inline constexpr const char* kInstallationKeyName = "installation-key";
inline constexpr std::size_t kInstallationKeySize = 32;

enum class KeySource { Primary, Fallback };

struct InstallationKey {
  std::array<std::uint8_t, kInstallationKeySize> bytes{};
  KeySource source = KeySource::Primary;
  // Text of the primary store's failure when the fallback was used.
  std::string primary_error;
};

// Finds the installation key or makes a new random one:
// 1. the primary store's key when it has one;
// 2. when the primary answers but has none: the fallback's key if there is
//    one (copied into the primary), else a new key kept in the primary;
// 3. when the primary cannot be reached or refuses to store: the fallback's
//    key, or a new key kept there (source Fallback).
// A stored key that does not decode to 32 bytes is an error, never replaced,
// so that rows sealed with it are not lost for good.
AppResult<InstallationKey> load_or_create_installation_key(SecretStore& primary,
                                                           SecretStore& fallback);

}  // namespace vx::secret_store
