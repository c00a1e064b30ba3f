#pragma once
// The program's icon at each size it is drawn in (PNG), smallest first.
#include <vector>

namespace vx {

struct ProgramIcon {
  int size = 0;
  std::vector<unsigned char> png;
};

const std::vector<ProgramIcon>& program_icons();

}  // namespace vx
