#pragma once
// Base64 of RFC 4648 in its two forms: the URL-safe alphabet without padding
// (the channel key and sealed payloads) and the standard alphabet with
// canonical padding (the exchange's public keys, sealed columns, the
// installation key, update signatures, favicons).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/result.hpp"

namespace vx {

using Bytes = std::vector<std::uint8_t>;

std::string base64url_encode(std::span<const std::uint8_t> bytes);
inline std::string base64url_encode(std::string_view text) {
  return base64url_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Length of the unpadded encoding of n bytes, and the encoding written into a
// buffer of that length (for callers that build a larger text around it).
std::size_t base64url_encoded_length(std::size_t n);
void base64url_encode_to(std::span<const std::uint8_t> bytes, char* out);
// Accepts only the unpadded URL-safe form: no "=", nothing outside the
// alphabet, no stray last character, no set spare bits.
std::optional<Bytes> base64url_decode(std::string_view text);
// The same, decoding into a text (for payloads that carry JSON).
std::optional<std::string> base64url_decode_text(std::string_view text);

std::string base64_standard_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_standard_encode(std::string_view text) {
  return base64_standard_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Standard alphabet, padding required and canonical. The error is the
// decoder's description: "Invalid symbol 45, offset 3.", "Invalid input
// length: 5", "Invalid last symbol 66, offset 42." or "Invalid padding".
Result<Bytes, std::string> base64_standard_decode(std::string_view text);

}  // namespace vx
