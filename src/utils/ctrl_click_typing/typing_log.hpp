#pragma once
// The one log call of Ctrl+click typing: the module's folder as the source
// file and the caller's line. No armed text ever goes into a record.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include "utils/logger/call_site.hpp"
#include <string>

#include "utils/structs/log_level.hpp"

namespace vx::typing {

inline constexpr const char* kTypingSourceFile = "src/utils/ctrl_click_typing";

void typing_log(std::string message, LogLevel level = LogLevel::Info,
                std::optional<nlohmann::json> object = std::nullopt,
                CallSite where = CallSite::current());

namespace testing {
struct TypingLogRecord {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
};
// Sees every record as it is made (tests); an empty function ends it.
void set_typing_log_observer(std::function<void(const TypingLogRecord&)> observer);
}  // namespace testing

}  // namespace vx::typing
