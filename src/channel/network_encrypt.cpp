/*
 * Turns a plaintext into a sealed payload and back, using libsodium. The two coroutines take the
 * key text from NETWORKKEY and pass it to seal_with_key_text or open_with_key_text, which do the
 * work without suspending. Both begin with decode_key, which also makes sure that libsodium has
 * started, so it has to come before the nonce and cipher calls. Sealing encrypts, writes the JSON
 * form by hand and encodes it; opening undoes these layers in reverse and names the one that
 * failed.
 */
#include "channel/network_encrypt.hpp"

#include <sodium.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "channel/channel_records.hpp"
#include "channel/perform_key_exchange.hpp"
#include "base/text/base64.hpp"
#include "base/text/utf8.hpp"

namespace vx {
namespace {

constexpr std::size_t kKeyBytes = crypto_aead_chacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_chacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_chacha20poly1305_ietf_ABYTES;

// Atomic, so a test can swap the source while other threads seal; null selects libsodium's random
// bytes.
std::atomic<NonceSource> g_nonce_source{nullptr};

// sodium_init gives 0 on success, 1 when already started and -1 on failure. The static runs it
// once and keeps the answer, so a failed start is not retried.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool fill_nonce(std::uint8_t* out, std::size_t size) {
  // One load serves both the test and the call, so a reset in between cannot lead to a null call.
  // Under one key a nonce must not repeat, or the cipher's protection is lost.
  if (NonceSource source = g_nonce_source.load()) return source(out, size);
  randombytes_buf(out, size);
  return true;
}

AppError fail(std::string text) { return AppError::internal(std::move(text)); }

// libsodium wants real pointers even for empty buffers.
std::uint8_t g_empty_byte = 0;
template <class Buffer>
auto* nonnull(Buffer& b) {
  using Byte = std::remove_pointer_t<decltype(b.data())>;
  return b.empty() ? reinterpret_cast<Byte*>(&g_empty_byte) : b.data();
}

// The 32 key bytes, wiped when dropped.
struct KeyBytes {
  std::array<std::uint8_t, kKeyBytes> bytes{};
  // sodium_memzero is not optimised away, as an ordinary memset on a dying object may be.
  ~KeyBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Writes into the caller's KeyBytes, whose destructor wipes it, and wipes the decoded copy whether
// its length fits or not. A text that decodes to 31 bytes gives "expected 32, got 31".
AppResult<Unit> decode_key(std::string_view key_text, KeyBytes& key) {
  auto decoded = base64url_decode(key_text);
  if (!decoded) return err(fail("Invalid base64 key"));
  if (decoded->size() != kKeyBytes) {
    const std::size_t n = decoded->size();
    sodium_memzero(decoded->data(), decoded->size());
    return err(fail("Incorrect key length: expected 32, got " + std::to_string(n)));
  }
  std::copy(decoded->begin(), decoded->end(), key.bytes.begin());
  sodium_memzero(decoded->data(), decoded->size());
  // libsodium takes any 32 bytes; only a library that failed to start refuses.
  if (!sodium_ready()) return err(fail("Key binding failure"));
  return Unit{};
}

// The form this side and the back end write: {"ciphertext":"…","nonce":"…",
// "tag":"…"} compact, with no quote or backslash inside the values. When its
// values then decode as Base64 (so hold only alphabet characters), the
// general reader would read the same values.
bool split_canonical_form(std::string_view text, std::string_view& nonce,
                          std::string_view& ciphertext, std::string_view& tag) {
  // Takes one field off the front of text. With ab","nonce" left after the prefix, close is 2, the
  // value is ab, and close + 2 drops the value, its quote and the comma.
  auto take = [&text](std::string_view prefix, char end, std::string_view& value) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    const std::size_t close = text.find('"');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != end)
      return false;
    value = text.substr(0, close);
    // A backslash means a JSON escape, which only the general reader resolves.
    if (value.find('\\') != std::string_view::npos) return false;
    text.remove_prefix(close + 2);
    return true;
  };
  // The order of the keys is fixed and nothing may follow the closing brace. The views point into
  // the caller's text, and some may already be set when this returns false.
  return take("{\"ciphertext\":\"", ',', ciphertext) && take("\"nonce\":\"", ',', nonce) &&
         take("\"tag\":\"", '}', tag) && text.empty();
}

}  // namespace

void set_nonce_source_for_tests(NonceSource source) { g_nonce_source.store(source); }

AppResult<std::string> seal_with_key_text(std::string_view key_text, std::string_view plaintext) {
  KeyBytes key;
  if (auto r = decode_key(key_text, key); !r) return err(std::move(r).error());
  std::array<std::uint8_t, kNonceBytes> nonce{};
  if (!fill_nonce(nonce.data(), nonce.size())) return err(fail("Nonce generation failure"));
  // The ciphertext is written straight into the middle of the JSON form:
  // {"ciphertext":"…","nonce":"…","tag":"…"}, compact, keys sorted; Base64
  // texts need no JSON escaping.
  static constexpr std::string_view kHead = "{\"ciphertext\":\"";
  static constexpr std::string_view kNonceKey = "\",\"nonce\":\"";
  static constexpr std::string_view kTagKey = "\",\"tag\":\"";
  static constexpr std::string_view kTail = "\"}";
  const std::size_t n = plaintext.size();
  std::unique_ptr<std::uint8_t[]> ciphertext(new std::uint8_t[n ? n : 1]);
  std::array<std::uint8_t, kTagBytes> tag{};
  unsigned long long tag_len = 0;
  // The detached call keeps the tag apart from the ciphertext, which is as long as the plaintext,
  // so each can be encoded as its own field.
  if (crypto_aead_chacha20poly1305_ietf_encrypt_detached(
          ciphertext.get(), tag.data(), &tag_len,
          reinterpret_cast<const unsigned char*>(nonnull(plaintext)), n, nullptr, 0, nullptr,
          nonce.data(), key.bytes.data()) != 0 ||
      tag_len != kTagBytes) {
    return err(fail("Encryption failure"));
  }
  const std::size_t ct_chars = base64url_encoded_length(n);
  // The size must be exact, as put checks no bounds. 12 nonce bytes take 16 characters and 16 tag
  // bytes take 22, and the fixed parts add 37. A 5-byte plaintext has 7 ciphertext characters, so
  // 82 in all. The same 16 and 22 advance out below and must change together with these.
  std::string form(
      kHead.size() + ct_chars + kNonceKey.size() + 16 + kTagKey.size() + 22 + kTail.size(), '\0');
  char* out = form.data();
  auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  put(kHead);
  base64url_encode_to(std::span<const std::uint8_t>(ciphertext.get(), n), out);
  out += ct_chars;
  put(kNonceKey);
  base64url_encode_to(nonce, out);
  out += 16;
  put(kTagKey);
  base64url_encode_to(tag, out);
  out += 22;
  put(kTail);
  return base64url_encode(std::string_view(form));
}

AppResult<std::string> open_with_key_text(std::string_view key_text, std::string_view payload) {
  KeyBytes key;
  if (auto r = decode_key(key_text, key); !r) return err(std::move(r).error());
  auto form_text = base64url_decode_text(payload);
  if (!form_text) return err(fail("Invalid decoded_data base64 input"));
  // Tested before parsing so that bad bytes get their own error instead of a JSON one.
  if (!is_valid_utf8(*form_text)) return err(fail("Invalid UTF-8 data"));
  std::optional<Bytes> nonce, tag;
  std::optional<std::string> ciphertext;  // opened in place into the plaintext
  std::string_view nonce_text, ciphertext_text, tag_text;
  // The usual form decodes directly; anything else (or a value that does not
  // decode) takes the general reader, which finds the exact failure.
  if (split_canonical_form(*form_text, nonce_text, ciphertext_text, tag_text)) {
    // Each value is decoded only if the one before it succeeded, so a set tag means that all three
    // are set and the nonce has its 12 bytes.
    nonce = base64url_decode(nonce_text);
    if (nonce && nonce->size() == kNonceBytes) ciphertext = base64url_decode_text(ciphertext_text);
    if (ciphertext) tag = base64url_decode(tag_text);
  }
  if (!tag) {
    // Starts over from the full text and overwrites whatever the direct path had decoded.
    auto form = read_encrypted_data(*form_text);
    if (!form) return err(fail("Invalid json_str JSON data"));
    nonce = base64url_decode(form->nonce);
    if (!nonce) return err(fail("Invalid base64 nonce"));
    if (nonce->size() != kNonceBytes) {
      return err(fail("Incorrect nonce length: expected 12, got " + std::to_string(nonce->size())));
    }
    ciphertext = base64url_decode_text(form->ciphertext);
    if (!ciphertext) return err(fail("Invalid base64 ciphertext"));
    tag = base64url_decode(form->tag);
    if (!tag) return err(fail("Invalid base64 tag"));
  }
  // Only the joined buffer counts: its last 16 bytes are the tag.
  if (tag->size() != kTagBytes) {
    // A 5-byte ciphertext with an 18-byte tag joins to 23 bytes: the last 16 become the tag and
    // the first 7 the ciphertext. The tag is copied out before resize drops those bytes.
    ciphertext->append(tag->begin(), tag->end());
    if (ciphertext->size() < kTagBytes) return err(fail("Decryption failure"));
    tag->assign(ciphertext->end() - kTagBytes, ciphertext->end());
    ciphertext->resize(ciphertext->size() - kTagBytes);
  }
  std::string plaintext = std::move(*ciphertext);
  auto* bytes = reinterpret_cast<unsigned char*>(plaintext.data());
  // Input and output are the same buffer, which libsodium allows. The tag is checked against the
  // ciphertext and nonce, and a mismatch wipes the buffer and returns no text.
  if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(bytes, nullptr, bytes, plaintext.size(),
                                                         tag->data(), nullptr, 0, nonce->data(),
                                                         key.bytes.data()) != 0) {
    sodium_memzero(bytes, plaintext.size());
    return err(fail("Decryption failure"));
  }
  // A matching tag vouches for the bytes, not for their encoding.
  if (!is_valid_utf8(plaintext)) return err(fail("Decryption produced invalid UTF-8"));
  return plaintext;
}

Task<AppResult<std::string>> network_encrypt(std::string plaintext) {
  const std::string key = NETWORKKEY.read();
  // The key text joins the message only when it equals "unknown", so a real key does not reach an
  // error.
  if (key == kUnknownText) co_return err(fail("network_encrypt NETWORKKEY is not set: " + key));
  co_return seal_with_key_text(key, plaintext);
}

Task<AppResult<std::string>> network_decrypt(std::string payload) {
  const std::string key = NETWORKKEY.read();
  if (key == kUnknownText) co_return err(fail("network_decrypt NETWORKKEY is not set: " + key));
  co_return open_with_key_text(key, payload);
}

}  // namespace vx
