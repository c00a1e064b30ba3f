#pragma once
// Sealing and opening of the payloads of the back-end channel:
// ChaCha20-Poly1305 (IETF, 96-bit nonce, 128-bit tag, no associated data)
// under the channel key of NETWORKKEY. The sealed text is the URL-safe
// Base64 of the compact JSON {"ciphertext","nonce","tag"}, each URL-safe
// Base64 without padding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"

namespace vx {

// Seals under NETWORKKEY; fails with an InternalError of fixed text.
Task<AppResult<std::string>> network_encrypt(std::string plaintext);
// Opens a reply payload under NETWORKKEY.
Task<AppResult<std::string>> network_decrypt(std::string payload);

// The same steps with the key text given (after the "not set" check).
AppResult<std::string> seal_with_key_text(std::string_view key_text, std::string_view plaintext);
AppResult<std::string> open_with_key_text(std::string_view key_text, std::string_view payload);

// Tests only: the source of the 12 nonce bytes; false means it failed. Null
// restores the system's random source.
using NonceSource = bool (*)(std::uint8_t* out, std::size_t size);
void set_nonce_source_for_tests(NonceSource source);

}  // namespace vx
