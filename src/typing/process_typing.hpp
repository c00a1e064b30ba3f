#pragma once
// The program's one Ctrl+click typing, on the X11 input layer with the real
// clock, created on first use.
#include "typing/ctrl_click_typing.hpp"

namespace vx::typing {

CtrlClickTyping& process_typing();

// Logout: disarms and wipes an armed text; creates nothing when typing was
// never used.
void disarm_process_typing();

}  // namespace vx::typing
