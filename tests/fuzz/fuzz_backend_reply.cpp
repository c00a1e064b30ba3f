// A back-end reply body on its way to a page: read as the answer's value and
// written as the shell writes every answer, whatever its nesting.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/general/reply_body.hpp"
#include "base/errors/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  nlohmann::json value = vx::commands::reply_body_value(body);
  nlohmann::json answer{{"ok", true}, {"value", {{"data", value}, {"status", 200}}}};
  (void)vx::compact_json(answer);
  return 0;
}
