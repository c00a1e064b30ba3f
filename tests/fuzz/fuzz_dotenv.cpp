// The ".env" reader: one pass over any text, every variable it keeps has a
// variable name and a value without NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/settings/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = vx::settings::parse_dotenv_text(text);
  for (const auto& [name, value] : parsed.variables) {
    if (name.empty() || name == "export") std::abort();
    if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
        std::string::npos)
      std::abort();
    if (name[0] >= '0' && name[0] <= '9') std::abort();
    if (value.find('\0') != std::string::npos || name.find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
