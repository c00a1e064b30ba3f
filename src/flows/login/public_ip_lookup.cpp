/*
 * Fetches a text by GET and returns it without the Unicode white space around it. lookup_public_ip
 * turns transport, status and body failures into ApiErrors, and trim_unicode_space walks the body
 * one code point at a time.
 */
#include "flows/login/public_ip_lookup.hpp"

#include <cstdint>

#include "channel/http/http_client.hpp"
#include "channel/http/http_status_text.hpp"

namespace vx::login {
namespace {

// The range ends at 0x200A, so the zero-width space 0x200B does not count as white space.
bool is_unicode_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point starting at text[i] and its length; a broken sequence is
// one byte that is not white space.
std::uint32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  // The top bits of the first byte give the length: 0xC2 starts with 110 and means 2 bytes, while
  // a stray continuation byte such as 0x85 matches no pattern and gives 0.
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  if (n == 0 || i + n > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  // The mask drops the length bits. For the bytes C2 A0, n is 2 and the mask 0x1F, leaving 2; the
  // loop then makes (2 << 6) | 0x20 = 0xA0, a no-break space.
  std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  length = n;
  return c;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  // Walk forward once, remembering where the last non-space character ends.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    std::uint32_t c = decode_at(text, i, length);
    if (!is_unicode_space(c)) {
      if (begin == text.size()) begin = i;
      end = i + length;
    }
    i += length;
  }
  // Blank or empty text leaves begin at the size and end at 0. For " 1.2 " begin is 1 and end is
  // 4, which cuts out "1.2".
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

Task<Result<std::string, ApiError>> lookup_public_ip(std::string url) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  auto response = co_await http_send(std::move(request));
  if (!response) {
    const AppError& error = response.error();
    if (error.kind() == AppError::Kind::NetworkError) {
      co_return err(ApiError::network(error.detail()));
    }
    co_return err(api_error_from_app_error(error));
  }
  if (!response->is_success()) {
    co_return err(ApiError::internal("Public IP request failed with status " +
                                     http_status_text(response->status)));
  }
  // A good status can still come with a body that failed to arrive, so this is checked before the
  // body is used.
  if (response->body_error) co_return err(ApiError::network(*response->body_error));
  co_return trim_unicode_space(response->body);
}

}  // namespace vx::login
