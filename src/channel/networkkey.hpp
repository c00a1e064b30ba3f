#pragma once
// NETWORKKEY: the channel key of this run, URL-safe Base64 without padding of
// the 32 key bytes (43 characters), or "unknown" until start-up has agreed and
// stored it.
#include "channel/guarded_text.hpp"

namespace vx {

GuardedText& networkkey_cell();
inline constexpr ProcessText<networkkey_cell> NETWORKKEY{};

}  // namespace vx
