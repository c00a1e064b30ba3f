#pragma once
// The pages' command contract: one TypeScript module, written from the
// command table and the capability grants, that names every command a page
// may call, the arguments of the program's own commands and the windows
// allowed to call each. The pages type their bridge on it, so a call to a
// name the native side does not serve fails their type check.
#include <string>

#include "config/capabilities.hpp"

namespace vx::commands {

std::string page_contract_text(const CapabilityTable& grants);

}  // namespace vx::commands
