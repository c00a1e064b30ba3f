#pragma once
// The credential view's first init script: a white loading cover with a
// spinner that never takes input and goes when the page has loaded.
#include <string_view>

namespace vx::autofill {

std::string_view loading_overlay_script();

}  // namespace vx::autofill
