/*
 * Strict UTF-8 decoder: the lead byte gives the length and the first bits, each continuation byte
 * adds six more, and one bad sequence fails the whole text with no partial result.
 */
#include "platform/input/x11/utf8_code_points.hpp"

namespace vx::input {

Result<std::u32string, std::string> decode_utf8(std::string_view text) {
  std::u32string out;
  const auto bad = [] { return err(std::string("the text is not valid UTF-8")); };
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      len = 1;
      cp = b0;
    } else if ((b0 & 0xe0) == 0xc0) {
      len = 2;
      cp = b0 & 0x1f;
    } else if ((b0 & 0xf0) == 0xe0) {
      len = 3;
      cp = b0 & 0x0f;
    } else if ((b0 & 0xf8) == 0xf0) {
      len = 4;
      cp = b0 & 0x07;
    } else {
      return bad();
    }
    // Must come before the loop below, which reads len - 1 bytes past i.
    if (i + len > text.size()) return bad();
    for (int k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xc0) != 0x80) return bad();
      // For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9.
      cp = (cp << 6) | (b & 0x3f);
    }
    // Overlong means a shorter form exists: C1 81 would give 0x41, which fits in one byte.
    const bool overlong =
        (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return bad();
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace vx::input
