#pragma once
// The autofill engine injected into the credential view: the five section
// files of this folder joined in order at build time.
#include <string_view>

namespace vx {

std::string_view autofill_engine_script();

}  // namespace vx
