#pragma once

// The record of one log call, as the log writer handles it and as the pages
// send it through `loggerfront`.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"
#include "records/json_forms/date_time.hpp"
#include "records/json_forms/enum_kind.hpp"
#include "records/json_forms/record_kind.hpp"
#include "records/structs/log_level.hpp"

namespace vx {

struct LogMessage {
  std::string message;
  LogLevel level = LogLevel::Info;
  std::optional<nlohmann::json> object;
  // Local time with its offset; none means "now" to the writer.
  std::optional<LocalDateTime> timestamp;
  std::string file;
  std::uint32_t lineno = 0;
  bool is_prod = false;
  bool is_console = false;
  bool operator==(const LogMessage&) const = default;
};

// Object form (any order, unknown keys ignored) or array of eight elements.
Result<LogMessage, std::string> log_message_from_value(nlohmann::json value);
// Argument "options" of the page command `loggerfront`.
Result<LogMessage, std::string> log_message_from_command(const nlohmann::json& args);

// "Info", "Error", ... as the JSON form names the level.
std::string_view log_level_json_name(LogLevel level);
// "info", "error", ... as console lines, CSV rows and the database carry it.
std::string_view log_level_written_name(LogLevel level);

}  // namespace vx

namespace vx::forms {

template <>
struct EnumTraits<LogLevel> {
  static constexpr std::array<std::string_view, 6> names = {"Info",    "Error", "Warning",
                                                            "Success", "Debug", "Trace"};
};

template <>
struct RecordTraits<LogMessage> {
  using R = LogMessage;
  static constexpr std::string_view name = "LogMessage";
  static constexpr auto fields = std::make_tuple(
      field("message", &R::message), field("level", &R::level), field("object", &R::object),
      field("timestamp", &R::timestamp), field("file", &R::file), field("lineno", &R::lineno),
      field("is_prod", &R::is_prod), field("is_console", &R::is_console));
};

}  // namespace vx::forms
