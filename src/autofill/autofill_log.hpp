#pragma once
// This module's log records carry its fixed file text, and page addresses by
// origin only (url::log_origin). No credential, armed text, chat key or full
// page address goes into a message or object.
namespace vx::autofill {

inline constexpr const char* kLogFile = "src/utils/url_detect_handling";

}  // namespace vx::autofill
