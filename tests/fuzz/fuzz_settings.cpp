// Numeric settings: any text gives a value inside its range or none, and the
// callers' arithmetic (seconds to milliseconds in a long) cannot overflow.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/settings/env_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const seconds ranges[][2] = {{seconds(1), hours(24)}, {seconds(1), minutes(10)}};
  for (const auto& r : ranges) {
    auto s = vx::settings::seconds_in_range(text, r[0], r[1]);
    if (!s) continue;
    if (*s < r[0] || *s > r[1]) std::abort();
    volatile long ms = static_cast<long>(s->count() * 1000);
    (void)ms;
  }
  return 0;
}
