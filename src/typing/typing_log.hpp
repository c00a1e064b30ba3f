#pragma once
// The file text of Ctrl+click typing's log records. No armed text ever goes
// into a record.
#include "logger/log_record.hpp"

namespace vx::typing {

inline constexpr const char* kTypingSourceFile = "src/utils/ctrl_click_typing";

}  // namespace vx::typing
