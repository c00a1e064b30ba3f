/*
 * Encodes and decodes Base64 through lookup tables built at compile time, one set per alphabet.
 * Encoding sizes the output with unpadded_length and lets encode_into fill it; the standard form
 * then adds its padding. Decoding goes through decode_symbols, which takes symbols without padding
 * and returns a status. The URL-safe functions turn a failure into none, while
 * base64_standard_decode first checks symbols, length and padding itself so that it can describe
 * the error.
 */
#include "base/text/base64.hpp"

#include <array>

namespace vx {
namespace {

constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kInvalid = 0xff;

// Inverts an alphabet: the entry for a symbol's byte is its value from 0 to 63, and the other
// entries keep kInvalid, which is outside that range.
constexpr std::array<std::uint8_t, 256> reverse_table(const char* alphabet) {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto kUrlReverse = reverse_table(kUrlAlphabet);
constexpr auto kStdReverse = reverse_table(kStdAlphabet);

// Two output characters per 12 input bits, so a 3-byte group is two lookups.
constexpr std::array<std::array<char, 2>, 4096> pair_table(const char* alphabet) {
  std::array<std::array<char, 2>, 4096> t{};
  // The upper six bits pick the first symbol and the lower six the second: entry 65 is 1 * 64 + 1
  // and holds "BB".
  for (int i = 0; i < 4096; ++i) t[i] = {alphabet[i >> 6], alphabet[i & 63]};
  return t;
}
constexpr auto kUrlPairs = pair_table(kUrlAlphabet);
constexpr auto kStdPairs = pair_table(kStdAlphabet);

// Writes the unpadded encoding of the bytes into out (already sized).
void encode_into(const char* alphabet, const std::uint8_t* in, std::size_t n, char* out) {
  // The table is chosen by comparing pointers, so callers must pass kUrlAlphabet itself; any other
  // pointer gets the standard pairs.
  const auto& pairs = alphabet == kUrlAlphabet ? kUrlPairs : kStdPairs;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    const auto& hi = pairs[v >> 12];
    const auto& lo = pairs[v & 0xfff];
    out[0] = hi[0];
    out[1] = hi[1];
    out[2] = lo[0];
    out[3] = lo[1];
    out += 4;
  }
  // One left-over byte gives two symbols and two give three, with the unused low bits zero, as
  // decode_symbols requires.
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16;
    *out++ = alphabet[(v >> 18) & 63];
    *out++ = alphabet[(v >> 12) & 63];
  } else if (n - i == 2) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
    *out++ = alphabet[(v >> 18) & 63];
    *out++ = alphabet[(v >> 12) & 63];
    *out++ = alphabet[(v >> 6) & 63];
  }
}

// Five bytes give 5 / 3 * 4 = 4 symbols for the full group and 2 + 1 for the rest, 7 in all.
std::size_t unpadded_length(std::size_t n) { return n / 3 * 4 + (n % 3 ? n % 3 + 1 : 0); }

// One table per position in a 4-symbol group, each holding the symbol's six
// bits already shifted into place; an invalid symbol sets bit 24 or above, so
// a whole group is checked with one comparison.
using ShiftTable = std::array<std::uint32_t, 256>;
constexpr ShiftTable shift_table(const std::array<std::uint8_t, 256>& rev, int shift) {
  ShiftTable t{};
  for (int c = 0; c < 256; ++c) {
    // Valid values stay within bits 0 to 23 even at the largest shift, so combining them with OR
    // cannot reach the error bit.
    t[c] = rev[c] == kInvalid ? 0x01000000u : std::uint32_t{rev[c]} << shift;
  }
  return t;
}
struct DecodeTables {
  ShiftTable d0, d1, d2, d3;
};
constexpr DecodeTables decode_tables(const std::array<std::uint8_t, 256>& rev) {
  return {shift_table(rev, 18), shift_table(rev, 12), shift_table(rev, 6), shift_table(rev, 0)};
}
constexpr DecodeTables kUrlTables = decode_tables(kUrlReverse);
constexpr DecodeTables kStdTables = decode_tables(kStdReverse);

enum class DecodeStatus { Ok, BadSymbol, BadLength, SpareBits };

// Decodes symbols (no padding) into out in one pass.
template <class Out>
DecodeStatus decode_symbols(const DecodeTables& t, std::string_view s, Out& out) {
  const std::size_t n = s.size();
  // A single left-over symbol carries six bits, too few for a byte.
  if (n % 4 == 1) return DecodeStatus::BadLength;
  out.resize(n / 4 * 3 + (n % 4 ? n % 4 - 1 : 0));
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  std::uint32_t bad = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t v = t.d0[in[i]] | t.d1[in[i + 1]] | t.d2[in[i + 2]] | t.d3[in[i + 3]];
    // Errors are only gathered here, which keeps a test out of the loop; out may hold wrong bytes
    // until the status is known.
    bad |= v;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
    o += 3;
  }
  const std::size_t rest = n - i;
  if (rest == 2) {
    const std::uint32_t v = t.d0[in[i]] | t.d1[in[i + 1]];
    bad |= v;
    // Two symbols carry 12 bits for one byte, so the last four must be zero: "QQ" decodes to "A",
    // while "QR" is refused, or two texts would stand for the same byte. A group with an invalid
    // symbol skips this test and ends as BadSymbol.
    if (v < 0x01000000u && (v & 0xffff)) return DecodeStatus::SpareBits;
    *o++ = static_cast<std::uint8_t>(v >> 16);
  } else if (rest == 3) {
    const std::uint32_t v = t.d0[in[i]] | t.d1[in[i + 1]] | t.d2[in[i + 2]];
    bad |= v;
    if (v < 0x01000000u && (v & 0xff)) return DecodeStatus::SpareBits;
    *o++ = static_cast<std::uint8_t>(v >> 16);
    *o++ = static_cast<std::uint8_t>(v >> 8);
  }
  if (bad >= 0x01000000u) return DecodeStatus::BadSymbol;
  return DecodeStatus::Ok;
}

template <class Out>
bool url_decode_into(std::string_view text, Out& out) {
  return decode_symbols(kUrlTables, text, out) == DecodeStatus::Ok;
}

}  // namespace

std::size_t base64url_encoded_length(std::size_t n) { return unpadded_length(n); }

void base64url_encode_to(std::span<const std::uint8_t> bytes, char* out) {
  encode_into(kUrlAlphabet, bytes.data(), bytes.size(), out);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out(unpadded_length(bytes.size()), '\0');
  encode_into(kUrlAlphabet, bytes.data(), bytes.size(), out.data());
  return out;
}

std::optional<Bytes> base64url_decode(std::string_view text) {
  Bytes out;
  if (!url_decode_into(text, out)) return std::nullopt;
  return out;
}

std::optional<std::string> base64url_decode_text(std::string_view text) {
  std::string out;
  if (!url_decode_into(text, out)) return std::nullopt;
  return out;
}

std::string base64_standard_encode(std::span<const std::uint8_t> bytes) {
  std::string out(unpadded_length(bytes.size()), '\0');
  encode_into(kStdAlphabet, bytes.data(), bytes.size(), out.data());
  while (out.size() % 4) out += '=';
  return out;
}

Result<Bytes, std::string> base64_standard_decode(std::string_view text) {
  // Symbols first: the first byte outside the alphabet (a "=" before the
  // final padding counts as one) is reported with its offset.
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  for (std::size_t i = 0; i < symbols; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kStdReverse[c] == kInvalid) {
      return err("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i) + ".");
    }
  }
  if (symbols % 4 == 1) return err("Invalid input length: " + std::to_string(symbols));
  const std::size_t pad = text.size() - symbols;
  // Two symbols in the last group need "==" and three need "="; whole groups need none.
  const std::size_t expected_pad = symbols % 4 ? 4 - symbols % 4 : 0;
  if (pad != expected_pad) return err(std::string("Invalid padding"));
  Bytes out;
  // Symbols and length have passed by now, so the only failure left is set spare bits, and symbols
  // is at least 2 here.
  if (decode_symbols(kStdTables, text.substr(0, symbols), out) != DecodeStatus::Ok) {
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    return err("Invalid last symbol " + std::to_string(last) + ", offset " +
               std::to_string(symbols - 1) + ".");
  }
  return out;
}

}  // namespace vx
