/*
 * Checks that a text is well-formed UTF-8 in one forward pass. Runs of ASCII are skipped in blocks
 * by testing the top bits of many bytes at once. Other characters are judged by their lead byte,
 * which sets the length and the allowed range of the second byte. An empty text is valid.
 */
#include "base/text/utf8.hpp"

#include <cstdint>

namespace vx {

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII runs, thirty-two and then eight bytes at a time.
    while (i + 32 <= n) {
      std::uint64_t chunk[4];
      __builtin_memcpy(chunk, s + i, 32);
      if ((chunk[0] | chunk[1] | chunk[2] | chunk[3]) & 0x8080808080808080ULL) break;
      i += 32;
    }
    while (i + 8 <= n) {
      std::uint64_t chunk;
      __builtin_memcpy(&chunk, s + i, 8);
      if (chunk & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const std::uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The bound is tested first, so a sequence cut off by the end of the text is refused without
    // reading past it.
    auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(1) || !cont(2)) return false;
      if (c == 0xE0 && s[i + 1] < 0xA0) return false;  // overlong
      if (c == 0xED && s[i + 1] > 0x9F) return false;  // surrogate
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return false;
      if (c == 0xF0 && s[i + 1] < 0x90) return false;  // overlong
      if (c == 0xF4 && s[i + 1] > 0x8F) return false;  // above U+10FFFF
      i += 4;
    } else {
      // Lone continuation bytes, 0xC0 and 0xC1 (overlong ASCII) and 0xF5 and above end here.
      return false;
    }
  }
  return true;
}

}  // namespace vx
