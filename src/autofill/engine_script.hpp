#pragma once
// The autofill engine injected into the credential view: one script that
// defines window.__vormilexAutofill__(credentialFields, passtype, apiKey,
// expectedHost) in the view's own script world.
#include <string_view>

namespace vx::autofill {

std::string_view autofill_engine_script();

}  // namespace vx::autofill
