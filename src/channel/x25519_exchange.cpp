/*
 * Makes X25519 key pairs and computes shared secrets with libsodium. The private key is move-only,
 * and a move or destruction wipes the storage left behind, so passing it to agree_shared_secret
 * uses it up.
 */
#include "channel/x25519_exchange.hpp"

#include <sodium.h>

#include <cstdlib>

namespace vx {
namespace {

void ensure_sodium() {
  // Without a working library there is no secure random source to go on with.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

}  // namespace

ExchangePrivateKey::ExchangePrivateKey(ExchangePrivateKey&& other) noexcept : bytes_(other.bytes_) {
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

ExchangePrivateKey::~ExchangePrivateKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

ExchangePrivateKey ExchangePrivateKey::from_bytes_for_tests(const X25519Bytes& bytes) {
  ExchangePrivateKey key;
  key.bytes_ = bytes;
  return key;
}

ExchangeKeyPair generate_exchange_key_pair() {
  ensure_sodium();
  ExchangePrivateKey key;
  // No clamping is needed here: libsodium clamps its own copy of the scalar in both
  // multiplications.
  randombytes_buf(key.bytes_.data(), key.bytes_.size());
  X25519Bytes public_key{};
  crypto_scalarmult_base(public_key.data(), key.bytes_.data());
  return ExchangeKeyPair{std::move(key), public_key};
}

// The key is taken by value, so its destructor wipes it on the error paths as well.
AppResult<X25519Bytes> agree_shared_secret(ExchangePrivateKey key,
                                           std::span<const std::uint8_t> peer) {
  ensure_sodium();
  // The length is checked first because crypto_scalarmult reads 32 bytes whatever the span holds.
  if (peer.size() != crypto_scalarmult_BYTES) return err(AppError::key_agreement());
  X25519Bytes shared{};
  // libsodium refuses (-1) when the result is all zeros.
  if (crypto_scalarmult(shared.data(), key.bytes_.data(), peer.data()) != 0) {
    sodium_memzero(shared.data(), shared.size());
    return err(AppError::key_agreement());
  }
  return shared;
}

}  // namespace vx
