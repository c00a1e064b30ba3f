#pragma once
// UTF-8 to code points for the typer; invalid input is an error, not typed.
#include <string>
#include <string_view>

#include "base/errors/result.hpp"

namespace vx::input {

Result<std::u32string, std::string> decode_utf8(std::string_view text);

}  // namespace vx::input
