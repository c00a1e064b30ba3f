// The opener of sealed back-end payloads under a fixed key: any payload opens
// or fails with an error. The input is also sealed and opened again, which
// must give it back unchanged when it is text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "channel/network_encrypt.hpp"
#include "base/text/utf8.hpp"

namespace {
// Base64 (URL-safe, no padding) of 32 bytes of 7.
constexpr std::string_view kKey = "BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vx::open_with_key_text(kKey, text);
  auto sealed = vx::seal_with_key_text(kKey, text);
  if (sealed && vx::is_valid_utf8(text)) {
    auto opened = vx::open_with_key_text(kKey, *sealed);
    if (!opened || *opened != text) std::abort();
  }
  return 0;
}
