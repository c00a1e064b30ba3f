/*
 * Passes an updater record on to write_log_record under the fixed file text "src/updater", with
 * the line number taken from the caller's source location.
 */
#include "updater/updater_log.hpp"

#include "utils/logger/write_log_record.hpp"

namespace vx::updater {

void updater_log(std::string message, LogLevel level, std::optional<nlohmann::json> object,
                 std::source_location where) {
  write_log_record(std::move(message), level, std::move(object), std::string("src/updater"),
                   static_cast<std::uint32_t>(where.line()));
}

}  // namespace vx::updater
