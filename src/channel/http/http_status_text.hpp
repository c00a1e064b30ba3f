#pragma once
// The status line text of an HTTP answer: "404 Not Found".
#include <string>

namespace vx {

// The reason phrase of a standard status code, or none for another code.
const char* http_reason_phrase(long code);
// The three-digit code, a space and the reason phrase; a code without a
// standard phrase is followed by "<unknown status code>".
std::string http_status_text(long code);

}  // namespace vx
