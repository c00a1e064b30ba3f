#pragma once
// The key's frame protocol and the small pure rules around it: command
// frames, the reply check, splitting a reply into fields, the device-name
// filter and the finger-number comparison of a deletion.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::bluetooth {

inline constexpr const char* kServiceUuid = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";
inline constexpr const char* kWriteUuid = "6e400002-b5a3-f393-e0a9-e50e24dcca9e";
inline constexpr const char* kNotifyUuid = "6e400003-b5a3-f393-e0a9-e50e24dcca9e";

inline constexpr const char* kCheckFingerFrame = ":03,00,03@";
inline constexpr const char* kListFingersFrame = ":06,00,06@";

// ":02,01,SS,CC@" with CC = SS + 3 (mod 256).
std::string format_enroll_slot_command(std::uint8_t slot);
// ":04,01,II,CC@" with CC = II + 5 (mod 256).
std::string format_delete_finger_command(std::uint8_t finger);

// The reply code a written frame opens ("14", "16", "13", "18"), if any.
std::optional<std::string> reply_code_for_frame(std::string_view frame);

// ":" fields of two upper-case hex digits separated by "," "@", LEN equal to
// the number of data fields and CHK = (CMD + LEN + DATA) mod 256. Empty when
// well formed, else why not.
std::optional<std::string> frame_problem(std::string_view text);

// Drops the first and last byte and splits the rest at every ",".
std::vector<std::string> split_reply_fields(std::string_view text);

bool is_valid_utf8(const std::vector<std::uint8_t>& bytes);

std::string strip_bracketed_name(std::string_view name);
bool is_supported_device_name(std::string_view name);

// The reading of a finger number as an unsigned 8-bit decimal, or the reason
// it fails; two outcomes are equal when both are the same number or the same
// failure.
struct U8Reading {
  std::optional<std::uint8_t> value;
  int failure = 0;  // 1 empty, 2 invalid digit, 3 too large
  bool operator==(const U8Reading&) const = default;
};
U8Reading read_u8_decimal(std::string_view text);
// Signed 32-bit reading; the error is the reason text.
struct I32Reading {
  std::optional<std::int32_t> value;
  std::string error;
};
I32Reading read_i32_decimal(std::string_view text);

}  // namespace vx::bluetooth
