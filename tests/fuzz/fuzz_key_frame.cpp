// A notification of the fingerprint key, read the way the link reads it: the
// UTF-8 check, the frame check, the split into fields and the readings of a
// field as a finger number or a count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "key_link/frames.hpp"

namespace {

bool is_hex_pair(const std::string& f) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return f.size() == 2 && hex(f[0]) && hex(f[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx::bluetooth;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::string text(bytes.begin(), bytes.end());
  // Names come from the same radio: the filter takes any bytes.
  (void)is_supported_device_name(strip_bracketed_name(text));
  if (!is_valid_utf8(bytes) || bytes.size() < 3) return 0;
  const auto problem = frame_problem(text);
  const auto fields = split_reply_fields(text);
  if (!problem) {
    // A frame that passes the check splits into at least the code, the length
    // and the checksum, each two upper-case hex digits, the length counting
    // the data fields.
    if (fields.size() < 3) std::abort();
    for (const auto& f : fields)
      if (!is_hex_pair(f)) std::abort();
    if (std::stoul(fields[1], nullptr, 16) != fields.size() - 3) std::abort();
  }
  for (const auto& f : fields) {
    const auto u8 = read_u8_decimal(f);
    if (u8.value.has_value() == (u8.failure != 0)) std::abort();
    const auto i32 = read_i32_decimal(f);
    if (i32.value.has_value() == !i32.error.empty()) std::abort();
    if (u8.value && (!i32.value || *i32.value != *u8.value)) std::abort();
  }
  (void)reply_code_for_frame(text);
  return 0;
}
