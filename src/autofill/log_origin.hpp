#pragma once
// What this module's log records carry: its fixed file text, and page
// addresses by origin only. No credential, armed text, chat key or full page
// address goes into a message or object.
#include <string>

namespace vx::autofill {

inline constexpr const char* kLogFile = "src/utils/url_detect_handling";

// A page address as scheme, host and port only; "[invalid url]" when it does
// not parse as an absolute URL.
std::string log_origin(const std::string& url);

}  // namespace vx::autofill
