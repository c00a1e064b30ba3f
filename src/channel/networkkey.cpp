/*
 * Keeps the channel key text in a function-local static.
 */
#include "channel/networkkey.hpp"

namespace vx {

GuardedText& networkkey_cell() {
  static GuardedText cell;
  return cell;
}

}  // namespace vx
