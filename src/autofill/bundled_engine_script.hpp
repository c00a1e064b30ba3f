#pragma once
// The autofill engine injected into the credential view: the web build's
// bundle of web/src/autofill, compiled in at build time.
#include <string_view>

namespace vx {

std::string_view autofill_engine_script();

}  // namespace vx
