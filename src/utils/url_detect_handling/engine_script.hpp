#pragma once
// The autofill engine injected into the credential view: one script that
// defines window.__vormilexAutofill__(credentialFields, passtype, apiKey,
// expectedHost) in the view's own script world.
#include <optional>
#include <string>
#include <string_view>

namespace vx::autofill {

std::string_view autofill_engine_script();

namespace testing {
// Tests: another engine script in place of the real one (none: the real one).
void set_engine_script(std::optional<std::string> script);
}  // namespace testing

}  // namespace vx::autofill
