/*
 * Builds random ids from 32-bit draws; the overload without arguments supplies a generator seeded
 * once per thread.
 */
#include "extension_link/server/client_id.hpp"

#include <random>

namespace vx::extension_link {

std::string generate_client_id(const std::function<std::uint32_t()>& draw) {
  std::string id;
  id.reserve(6);
  while (id.size() < 6) {
    std::uint32_t v = draw();
    while (v >= 0xF8000000u) v = draw();
    // 0x04000000 gives index 1, 'B'; the largest accepted draw gives 61, '9'.
    id += kClientIdAlphabet[v >> 26];
  }
  return id;
}

std::string generate_client_id() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generate_client_id([] { return static_cast<std::uint32_t>(generator()); });
}

}  // namespace vx::extension_link
