#pragma once
// The updater's settings, read from the environment on every call.
#include <cstdint>
#include <string>

namespace vx::updater {

// VORMILEX_UPDATE_PUBKEY: the Base64 text of the minisign public-key file;
// empty when unset.
std::string update_key_setting();
// VORMILEX_UPDATE_HOST without a trailing "/"; https is assumed.
std::string update_host_origin();
// VORMILEX_UPDATE_MAX_BYTES: the largest update file taken, 256 MiB unless
// set to a whole number from 1 KiB to 4 GiB.
std::uint64_t update_max_bytes();

inline constexpr std::uint64_t kDefaultUpdateMaxBytes = 256ull * 1024 * 1024;
// The manifest is a few hundred bytes; anything far larger is not one.
inline constexpr std::uint64_t kManifestMaxBytes = 1024 * 1024;

}  // namespace vx::updater
