/*
 * Forwards to the function of the same name in the enclosing vx namespace; the vx:: at the call
 * keeps it from calling itself.
 */
#include "autofill/engine_script.hpp"

#include "autofill/bundled_engine_script.hpp"

namespace vx::autofill {

std::string_view autofill_engine_script() { return vx::autofill_engine_script(); }

}  // namespace vx::autofill
