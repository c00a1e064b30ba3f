#pragma once
// A minisign signature file: an untrusted comment, the signature line
// ("ED": Ed25519 over the BLAKE2b-512 hash of the file; legacy "Ed": over the
// file itself), the trusted comment, and the global signature over the
// signature and the trusted comment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/minisign_key.hpp"

namespace vx::updater {

enum class SignatureForm { Prehashed, Legacy };

struct MinisignSignature {
  SignatureForm form = SignatureForm::Prehashed;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// SignatureMalformed for a missing, truncated or non-Base64 line;
// SignatureAlgorithm for a form other than the two above.
UpdateResult<MinisignSignature> parse_minisign_signature(std::string_view text);

using Blake2b512 = std::array<std::uint8_t, 64>;

// Checks, in this order: the key id, the file signature, the global
// signature over the trusted comment, and that the trusted comment holds the
// word "version:<expected_version>". `file_hash` is the BLAKE2b-512 of the
// file; `file_bytes` is needed only by the legacy form (the whole file).
UpdateResult<Unit> verify_minisign(const MinisignSignature& signature, const MinisignPublicKey& key,
                                   const Blake2b512& file_hash, std::string_view file_bytes,
                                   std::string_view expected_version);

// Whether a trusted comment names the version: one of its blank- or
// tab-separated words is exactly "version:" followed by it.
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

}  // namespace vx::updater
