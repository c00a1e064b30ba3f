#pragma once
// Overwrites a text's bytes before it is let go, so an armed secret does not
// linger in freed memory.
#include <string>

namespace vx::typing {

inline void wipe(std::string& text) {
  // The whole buffer: a moved-from short text keeps its bytes past size().
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.capacity(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace vx::typing
