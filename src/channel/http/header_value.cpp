/*
 * Accepts a text byte by byte; empty passes, "a\r\nb" fails at "\r".
 */
#include "channel/http/header_value.hpp"

namespace vx {

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

}  // namespace vx
