#pragma once
#include <string_view>

namespace vx {

// An HTTP header value may hold any byte but the control bytes (below 32,
// tab excepted) and DEL; such a value would split or corrupt the request.
bool is_valid_header_value(std::string_view value);

}  // namespace vx
