// Interim writer: prints to the console until the full log writer lands.
#include "utils/logger/write_log_record.hpp"

#include <spdlog/spdlog.h>

#include "utils/errors/json_text.hpp"

namespace vx {

void write_log_record(std::string message, std::optional<LogLevel> level,
                      std::optional<nlohmann::json> object, std::optional<std::string> file,
                      std::optional<std::uint32_t> line) {
  spdlog::info("{}:{}: {} {}", file.value_or("unkown file"), line.value_or(0), message,
               object ? compact_json(*object) : std::string());
  (void)level;
}

}  // namespace vx
