#pragma once
// The private display for the typing tests, and the text form the typing
// target reports.
#include <string>

#include "support/private_display.hpp"

namespace vx::typing::test {

using vx::test_support::ChildProcess;
using vx::test_support::XvfbDisplay;

inline std::string hex_of(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace vx::typing::test
