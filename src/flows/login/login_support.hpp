#pragma once
// Small helpers every login flow shares: the source-file texts its log records
// name, the two renderings of an ApiError that error texts embed, and the
// compact request objects sent to the back end.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "base/errors/app_error.hpp"
#include "logger/log_record.hpp"
#include "records/structs/log_level.hpp"

namespace vx::login {

inline constexpr const char* kLoginFile = "src/api_db_processing/login_processing";
inline constexpr const char* kFrontCommandsFile = "src/front_commands";

// "Internal error: text", "Network request failed: text", "Failed to parse JSON: text".
std::string api_error_display(const ApiError& error);
// The kind's name, "(", a line break, four blanks, the quoted text, ",", a
// line break and ")".
std::string api_error_debug_pretty(const ApiError& error);

// A compact JSON object whose members keep the given order (the back end's
// request texts list their keys in a fixed order).
std::string ordered_request_text(
    std::initializer_list<std::pair<const char*, std::string>> members);

// {"result": "ok"}, the object of these records' successes.
nlohmann::json ok_object();

}  // namespace vx::login
