/*
 * Keeps the one cell behind PLATFORMID, constructed on first use.
 */
#include "channel/platformid.hpp"

namespace vx {

GuardedText& platformid_cell() {
  static GuardedText cell;
  return cell;
}

}  // namespace vx
