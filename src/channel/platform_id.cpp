/*
 * Holds the cell that PLATFORMID is bound to and draws new random ids by rejection sampling.
 */
#include "channel/platform_id.hpp"

#include <sodium.h>

#include <cstdlib>

namespace vx {

GuardedText& platformid_cell() {
  static GuardedText cell;
  return cell;
}

std::string generate_platform_id() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Runs on the first call only; a failed initialisation ends the process before anything is
  // drawn.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
  std::string id;
  id.reserve(32);
  while (id.size() < 32) {
    const std::uint32_t index = randombytes_random() >> 26;
    if (index < 62) id += kAlphabet[index];
  }
  return id;
}

}  // namespace vx
