/*
 * Holds one GuardedText for the whole process, built on first use and returned by reference.
 */
#include "api_db_processing/common/platformid.hpp"

namespace vx {

GuardedText& platformid_cell() {
  static GuardedText cell;
  return cell;
}

}  // namespace vx
