#pragma once
// Ephemeral X25519 (RFC 7748) for the channel key: the shared secret is used
// as the key as it is, with no key derivation, because that is what the back
// end does.
#include <array>
#include <cstdint>
#include <span>

#include "base/errors/app_error.hpp"

namespace vx {

using X25519Bytes = std::array<std::uint8_t, 32>;
struct ExchangeKeyPair;
class ExchangePrivateKey;

// A fresh key pair from the system's secure random source.
ExchangeKeyPair generate_exchange_key_pair();
// The 32 shared bytes; KeyAgreementError for a peer key that is not 32 bytes
// or that gives the all-zero secret (a point of small order).
AppResult<X25519Bytes> agree_shared_secret(ExchangePrivateKey key,
                                           std::span<const std::uint8_t> peer);

// A private key used for exactly one agreement; wiped when dropped.
class ExchangePrivateKey {
 public:
  ExchangePrivateKey(ExchangePrivateKey&& other) noexcept;
  ExchangePrivateKey& operator=(ExchangePrivateKey&&) = delete;
  ExchangePrivateKey(const ExchangePrivateKey&) = delete;
  ~ExchangePrivateKey();

  // Tests only: a key with known bytes (known-answer tests).
  static ExchangePrivateKey from_bytes_for_tests(const X25519Bytes& bytes);

 private:
  friend ExchangeKeyPair generate_exchange_key_pair();
  friend AppResult<X25519Bytes> agree_shared_secret(ExchangePrivateKey key,
                                                    std::span<const std::uint8_t> peer);
  ExchangePrivateKey() = default;
  X25519Bytes bytes_{};
};

struct ExchangeKeyPair {
  ExchangePrivateKey private_key;
  X25519Bytes public_key;
};

}  // namespace vx
