// Payload sealing, Base64 forms and X25519 agreement. Sealed texts are built
// here with libsodium directly, not with the code under test.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "channel/channel_test_env.hpp"
#include "channel/network_encrypt.hpp"
#include "channel/perform_key_exchange.hpp"
#include "channel/platform_id.hpp"
#include "channel/x25519_exchange.hpp"
#include "base/text/base64.hpp"

namespace vx {
namespace {

using channel_test::wait_for;
using nlohmann::json;

Bytes hex(std::string_view text) {
  Bytes out(text.size() / 2);
  size_t len = 0;
  sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr);
  out.resize(len);
  return out;
}

// Needs at least 64 hex digits, because the copy takes 32 bytes whatever length hex() returned.
X25519Bytes hex32(std::string_view text) {
  X25519Bytes out{};
  Bytes b = hex(text);
  std::memcpy(out.data(), b.data(), 32);
  return out;
}

std::string b64u(const void* data, size_t n) {
  // The reserved length includes libsodium's closing NUL, which the strlen below trims off: 12
  // bytes give 16 characters, 16 give 22 and 32 give 43.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), n,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}
std::string b64u(const Bytes& b) { return b64u(b.data(), b.size()); }
std::string b64u(std::string_view s) { return b64u(s.data(), s.size()); }

std::optional<std::string> unb64u(std::string_view text) {
  // Four characters give three bytes, so the size of the text is room enough. With no end pointer
  // passed, libsodium fails unless the whole text could be read.
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// RFC 7748, section 6.1.
constexpr std::string_view kAlicePrivate =
    "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
constexpr std::string_view kAlicePublic =
    "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
constexpr std::string_view kBobPrivate =
    "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
constexpr std::string_view kBobPublic =
    "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
constexpr std::string_view kShared =
    "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
// kShared in unpadded URL-safe Base64, the form NETWORKKEY holds; its '-' would be '+' in the
// standard alphabet.
constexpr std::string_view kChannelKeyText = "Sl2dW6TOLeFyjjv0gDUPJeB-IclH0Z4zdvCbPB4WF0I";

// Writes 0, 1, 2 and so on, so a 12-byte nonce is known in advance and the sealed text can be
// compared exactly.
bool counting_nonce(std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  return true;
}
bool failing_nonce(std::uint8_t*, std::size_t) { return false; }

// The raw pieces of one sealed message: a 12-byte nonce, a ciphertext as long as the plaintext and
// a 16-byte tag. They are kept apart so that tests can damage or rearrange one piece before
// encoding.
struct Parts {
  Bytes nonce;
  Bytes ciphertext;
  Bytes tag;
};

// Seals with libsodium under the known-answer key.
Parts sodium_seal(std::string_view plaintext, const Bytes& key = hex(kShared)) {
  Parts p;
  p.nonce.resize(12);
  randombytes_buf(p.nonce.data(), 12);
  p.ciphertext.resize(plaintext.size() + 1);  // never a null buffer
  p.tag.resize(16);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(
      p.ciphertext.data(), p.tag.data(), nullptr,
      reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(), nullptr, 0,
      nullptr, p.nonce.data(), key.data());
  p.ciphertext.resize(plaintext.size());
  return p;
}

// The default object of nlohmann::json sorts its keys, so dump() writes ciphertext, nonce, tag
// whatever the order here.
json form_of(const Parts& p) {
  return json{{"nonce", b64u(p.nonce)}, {"ciphertext", b64u(p.ciphertext)}, {"tag", b64u(p.tag)}};
}

// The key and the nonce source are process-wide, so TearDown puts both back; a fixed nonce source
// left behind would spoil the fresh-nonce test.
class SealingTest : public ::testing::Test {
 protected:
  void SetUp() override { NETWORKKEY.write(std::string(kChannelKeyText)); }
  void TearDown() override {
    NETWORKKEY.write("unknown");
    set_nonce_source_for_tests(nullptr);
  }
  AppResult<std::string> encrypt(std::string text) {
    return wait_for(network_encrypt(std::move(text)));
  }
  AppResult<std::string> decrypt(std::string text) {
    return wait_for(network_decrypt(std::move(text)));
  }
};

TEST(KnownAnswer, Rfc7748SharedSecretAndChannelKeyText) {
  // Each side combines its own private key with the other's public key. Both are compared with the
  // published secret, so a fault common to both directions cannot hide behind two equal results.
  auto alice = agree_shared_secret(ExchangePrivateKey::from_bytes_for_tests(hex32(kAlicePrivate)),
                                   hex(kBobPublic));
  auto bob = agree_shared_secret(ExchangePrivateKey::from_bytes_for_tests(hex32(kBobPrivate)),
                                 hex(kAlicePublic));
  ASSERT_TRUE(alice);
  ASSERT_TRUE(bob);
  EXPECT_EQ(*alice, hex32(kShared));
  EXPECT_EQ(*bob, hex32(kShared));
  EXPECT_EQ(base64url_encode(*alice), kChannelKeyText);
}

TEST_F(SealingTest, KnownAnswerSealWithFixedNonce) {
  set_nonce_source_for_tests(counting_nonce);
  auto sealed = encrypt(R"({"mobileno":"5551234"})");
  ASSERT_TRUE(sealed) << sealed.error().display();
  auto form = unb64u(*sealed);
  ASSERT_TRUE(form);
  // 22 plaintext bytes give 22 ciphertext bytes, hence 30 characters; the nonce bytes 0 to 11
  // become 16 characters. Comparing text also fixes the key order and the spacing.
  EXPECT_EQ(*form, R"({"ciphertext":"ndSDL9rpV2nmurXfi-DA8V3BruX_6Q","nonce":"AAECAwQFBgcICQoL",)"
                   R"("tag":"s8jwRUv-XIySvf7EEueR8Q"})");
  auto opened = decrypt(*sealed);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(*opened, R"({"mobileno":"5551234"})");
}

TEST_F(SealingTest, FreshNonceEachTimeAndEmptyText) {
  // The same key and text must still seal differently, because reusing a nonce under one key
  // breaks ChaCha20-Poly1305. The nonce travels inside the sealed text, so both still open.
  auto a = encrypt("same");
  auto b = encrypt("same");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*decrypt(*a), "same");
  EXPECT_EQ(*decrypt(*b), "same");

  auto empty = encrypt("");
  ASSERT_TRUE(empty);
  // Even with no ciphertext a nonce and a tag are sent: 12 bytes become 16 characters, 16 bytes
  // become 22.
  json form = json::parse(*unb64u(*empty));
  EXPECT_EQ(form["ciphertext"], "");
  EXPECT_EQ(form["nonce"].get<std::string>().size(), 16u);
  EXPECT_EQ(form["tag"].get<std::string>().size(), 22u);
  EXPECT_EQ(*decrypt(*empty), "");
}

TEST_F(SealingTest, KeyFailuresOfBothDirections) {
  struct Case {
    std::string key;
    std::string text;  // after the operation's own prefix for "unknown"
  };
  const std::string good(kChannelKeyText);
  // The key must be unpadded URL-safe Base64 of exactly 32 bytes: wrong symbols or padding fail in
  // decoding, a wrong length after it.
  const std::vector<Case> cases = {
      {"unknown", "NETWORKKEY is not set: unknown"},
      {good + "=", "Invalid base64 key"},
      {"+" + good.substr(1), "Invalid base64 key"},
      {"/" + good.substr(1), "Invalid base64 key"},
      // 44 URL-safe characters decode, to 33 bytes.
      {good + "A", "Incorrect key length: expected 32, got 33"},
      {b64u(Bytes(33, 7)), "Incorrect key length: expected 32, got 33"},
      {"", "Incorrect key length: expected 32, got 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    NETWORKKEY.write(c.key);
    auto sealed = encrypt("x");
    // This payload lacks the required fields and would fail by itself with a JSON error, so a key
    // error shows that the key is checked first.
    auto opened = decrypt(b64u(std::string_view("{}")));
    ASSERT_FALSE(sealed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(sealed.error().kind(), AppError::Kind::InternalError);
    if (c.key == "unknown") {
      EXPECT_EQ(sealed.error().detail(), "network_encrypt " + c.text);
      EXPECT_EQ(opened.error().detail(), "network_decrypt " + c.text);
    } else {
      EXPECT_EQ(sealed.error().detail(), c.text);
      EXPECT_EQ(opened.error().detail(), c.text);
    }
  }
}

TEST_F(SealingTest, NonceSourceFailure) {
  set_nonce_source_for_tests(failing_nonce);
  auto sealed = encrypt("x");
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error().detail(), "Nonce generation failure");
}

TEST_F(SealingTest, AcceptedSealedForms) {
  const std::string plain = R"({"status":"ok"})";
  Parts p = sodium_seal(plain);
  // Ciphertext followed by tag, 15 + 16 = 31 bytes. The split case below puts 26 in one field and
  // 5 in the other, which join to the same buffer.
  Bytes joined = p.ciphertext;
  joined.insert(joined.end(), p.tag.begin(), p.tag.end());
  Parts empty = sodium_seal("");
  struct Case {
    std::string name;
    std::string form;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"sorted keys", form_of(p).dump(), plain},
      {"other key order and spaces",
       " { \"tag\" : \"" + b64u(p.tag) + "\", \"nonce\":\"" + b64u(p.nonce) +
           "\", \"ciphertext\":\"" + b64u(p.ciphertext) + "\" } ",
       plain},
      {"array form", json::array({b64u(p.nonce), b64u(p.ciphertext), b64u(p.tag)}).dump(), plain},
      {"extra key skipped",
       [&] {
         json f = form_of(p);
         // An array holding an object with a null, so the reader must skip a whole nested value,
         // not just one token.
         f["extra"] = {1, {{"a", nullptr}}};
         return f.dump();
       }(),
       plain},
      // Only the joined buffer counts: bytes may sit in either field.
      {"tag bytes split differently",
       json{{"nonce", b64u(p.nonce)},
            {"ciphertext", b64u(joined.data(), joined.size() - 5)},
            {"tag", b64u(joined.data() + joined.size() - 5, 5)}}
           .dump(),
       plain},
      {"empty ciphertext, valid tag", form_of(empty).dump(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = decrypt(b64u(std::string_view(c.form)));
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ(*opened, c.expected);
  }
}

TEST_F(SealingTest, RefusedSealedForms) {
  Parts p = sodium_seal("hello");
  // Sealed properly with a matching tag, so it opens and only the UTF-8 check on the plaintext can
  // refuse it.
  Parts bad_utf8 = sodium_seal("\xff\xfe");
  Parts other_key = sodium_seal("hello", Bytes(32, 1));
  // Replaces one field of a good form and wraps it again, so the rest stays valid and the error
  // comes from that field.
  auto with = [&](const char* key, json value) {
    json f = form_of(p);
    f[key] = std::move(value);
    return b64u(std::string_view(f.dump()));
  };
  std::string flipped = b64u(p.ciphertext);
  // The first character carries the top six bits of byte 0, so the swap stays valid Base64 and
  // only the tag check fails. The last of the 7 characters would be a poor choice, as it has spare
  // bits that must be zero.
  flipped[0] = flipped[0] == 'A' ? 'B' : 'A';
  struct Case {
    std::string name;
    std::string payload;
    std::string text;
  };
  // The cases follow the order of the checks: outer Base64, UTF-8, JSON, nonce, ciphertext, tag,
  // opening, UTF-8 of the plaintext. The failed openings share one text, whether the key, the tag
  // or the ciphertext is wrong.
  const std::vector<Case> cases = {
      {"outer not base64", "!!!", "Invalid decoded_data base64 input"},
      {"outer padded", b64u(std::string_view(form_of(p).dump())) + "=",
       "Invalid decoded_data base64 input"},
      {"outer not UTF-8", b64u(std::string_view("\xff\xfe{}")), "Invalid UTF-8 data"},
      {"not JSON", b64u(std::string_view("nonce")), "Invalid json_str JSON data"},
      {"tag missing",
       [&] {
         json f = form_of(p);
         f.erase("tag");
         return b64u(std::string_view(f.dump()));
       }(),
       "Invalid json_str JSON data"},
      {"tag not a string", with("tag", 5), "Invalid json_str JSON data"},
      {"array too short",
       b64u(std::string_view(json::array({b64u(p.nonce), b64u(p.ciphertext)}).dump())),
       "Invalid json_str JSON data"},
      {"trailing value", b64u(std::string_view(form_of(p).dump() + " {}")),
       "Invalid json_str JSON data"},
      {"nonce key twice",
       b64u(std::string_view(
           R"({"nonce":"AAAAAAAAAAAAAAAA","nonce":"AAAAAAAAAAAAAAAA","ciphertext":"","tag":""})")),
       "Invalid json_str JSON data"},
      {"nonce not base64", with("nonce", "!!"), "Invalid base64 nonce"},
      {"nonce of 8 bytes, checked before the ciphertext",
       [&] {
         json f = form_of(p);
         f["nonce"] = b64u(Bytes(8, 0));
         f["ciphertext"] = "!";
         return b64u(std::string_view(f.dump()));
       }(),
       "Incorrect nonce length: expected 12, got 8"},
      {"ciphertext not base64", with("ciphertext", "a+b"), "Invalid base64 ciphertext"},
      {"tag not base64", with("tag", "a/b"), "Invalid base64 tag"},
      {"15-byte tag, empty ciphertext",
       [&] {
         // 15 joined bytes cannot hold a 16-byte tag; this counts as a failed opening, not as a
         // length error of its own.
         json f = form_of(p);
         f["ciphertext"] = "";
         f["tag"] = b64u(Bytes(15, 0));
         return b64u(std::string_view(f.dump()));
       }(),
       "Decryption failure"},
      {"16 wrong tag bytes, empty ciphertext",
       [&] {
         json f = form_of(p);
         f["ciphertext"] = "";
         f["tag"] = b64u(Bytes(16, 0));
         return b64u(std::string_view(f.dump()));
       }(),
       "Decryption failure"},
      {"ciphertext changed", with("ciphertext", flipped), "Decryption failure"},
      {"sealed under another key", b64u(std::string_view(form_of(other_key).dump())),
       "Decryption failure"},
      {"opened bytes not UTF-8", b64u(std::string_view(form_of(bad_utf8).dump())),
       "Decryption produced invalid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = decrypt(c.payload);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), AppError::Kind::InternalError);
    EXPECT_EQ(opened.error().detail(), c.text);
  }
}

TEST(Base64Forms, StandardPaddedDecoderDescriptions) {
  const X25519Bytes key = hex32(kBobPublic);
  const std::string good = base64_standard_encode(key);
  ASSERT_EQ(good.size(), 44u);
  ASSERT_EQ(good.back(), '=');
  std::string url_safe = good;
  url_safe[10] = '-';
  struct Case {
    std::string text;
    std::optional<std::string> error;  // none: decodes
  };
  // In "AB==" the 'B' has the value 1, and its low four bits lie outside the single decoded byte,
  // so they must be zero. "AAAAA" and "AAA==" both have five characters, yet only the one without
  // padding is reported by its length.
  const std::vector<Case> cases = {
      {good, std::nullopt},
      {good.substr(0, 43), "Invalid padding"},
      {url_safe, "Invalid symbol 45, offset 10."},
      {"AAAAA", "Invalid input length: 5"},
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"AA=A", "Invalid symbol 61, offset 2."},
      {"AAA==", "Invalid padding"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = base64_standard_decode(c.text);
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), *c.error);
    } else {
      ASSERT_TRUE(got) << got.error();
    }
  }
  EXPECT_EQ(*base64_standard_decode(good), Bytes(key.begin(), key.end()));
}

TEST(Base64Forms, UrlSafeDecoderIsStrict) {
  // "A" holds only six bits. "AB" and "AAB" leave a set bit beyond the last whole byte: B is
  // 000001, with four and two spare bits. The others carry padding, a symbol of the standard
  // alphabet or a space.
  for (const char* refused : {"A", "AB", "AAB", "AA==", "AA+A", "AA/A", "A A"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(base64url_decode(refused));
  }
  EXPECT_EQ(*base64url_decode("AA"), Bytes{0});
  // The values 63, 62 and 60 make 18 bits, 11111111 11101111 00: two bytes and two zero spare
  // bits.
  EXPECT_EQ(*base64url_decode("_-8"), (Bytes{0xff, 0xef}));
  // Holds each byte value once; 256 is 85 groups of three and one byte over, so the unpadded tail
  // is covered too.
  const Bytes all = [] {
    Bytes b(256);
    for (int i = 0; i < 256; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
  }();
  EXPECT_EQ(base64url_encode(all), b64u(all));
  EXPECT_EQ(*base64url_decode(b64u(all)), all);
}

TEST(Agreement, RefusesShortAndSmallOrderPeerKeys) {
  struct Case {
    std::string name;
    Bytes peer;
  };
  // The first two fail on length. The points 0 and 1 have small order: they give an all-zero
  // secret whatever the private key is, so the peer alone would fix the result.
  const std::vector<Case> cases = {
      {"31 bytes", Bytes(31, 9)},
      {"33 bytes", Bytes(33, 9)},
      {"all zero (small order)", Bytes(32, 0)},
      {"one (small order)",
       [] {
         Bytes b(32, 0);
         b[0] = 1;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = agree_shared_secret(generate_exchange_key_pair().private_key, c.peer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), AppError::Kind::KeyAgreementError);
  }
}

TEST(Agreement, FreshPairsAgree) {
  auto a = generate_exchange_key_pair();
  auto b = generate_exchange_key_pair();
  EXPECT_NE(a.public_key, b.public_key);
  const X25519Bytes a_pub = a.public_key, b_pub = b.public_key;
  auto ab = agree_shared_secret(std::move(a.private_key), b_pub);
  auto ba = agree_shared_secret(std::move(b.private_key), a_pub);
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(*ab, *ba);
}

TEST(PlatformIdForm, ThirtyTwoAlphanumerics) {
  const std::string a = generate_platform_id();
  const std::string b = generate_platform_id();
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 32u);
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
  }
}

}  // namespace
}  // namespace vx
