// The pure rules of the key link: frames, the reply check and split, the
// name filter, the finger-number comparison and the fingerprint reader.
#include <gtest/gtest.h>

#include "key_link/frames.hpp"
#include "records/structs/app_state.hpp"

namespace vx::bluetooth {
namespace {

// The last field is the sum of the fields before it, modulo 256, in upper-case hex. Slot 10 gives
// 02+01+0A = 0D; finger 251 gives 04+01+FB = 0x100, which wraps to 00, and 255 wraps to 04.
TEST(KeyFrames, CommandFramesCarryTheirChecksum) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {format_enroll_slot_command(1), ":02,01,01,04@"},
      {format_enroll_slot_command(5), ":02,01,05,08@"},
      {format_enroll_slot_command(10), ":02,01,0A,0D@"},
      {format_delete_finger_command(3), ":04,01,03,08@"},
      {format_delete_finger_command(11), ":04,01,0B,10@"},
      {format_delete_finger_command(251), ":04,01,FB,00@"},
      {format_delete_finger_command(255), ":04,01,FF,04@"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // The reply code depends on the command's first field: 03 is answered by 14, 06 by 16, 02 by 13
  // and 04 by 18.
  EXPECT_EQ(reply_code_for_frame(":03,00,03@"), "14");
  EXPECT_EQ(reply_code_for_frame(":06,00,06@"), "16");
  EXPECT_EQ(reply_code_for_frame(":02,01,03,06@"), "13");
  EXPECT_EQ(reply_code_for_frame(":04,01,03,08@"), "18");
}

// The second field counts the data fields between itself and the checksum. In :14,03,00,01,05,1D@
// three data fields follow, and 14+03+00+01+05 = 1D in hex. A frame without data, such as
// :16,00,16@, is still complete.
TEST(KeyFrames, OnlyWellFormedRepliesPass) {
  struct Case {
    const char* frame;
    bool ok;
  } cases[] = {
      {":14,03,00,01,05,1D@", true},
      {":14,01,00,15@", true},
      {":16,00,16@", true},
      {":16,05,01,02,03,04,05,2A@", true},
      {":20,00,20@", true},
      {":14,03,00,01,05,1C@", false},  // checksum
      {":14,02,00,01,05,1D@", false},  // length
      {":14,01,00,15", false},
      {"14,01,00,15@", false},
      {":14,01,0a,15@", false},  // lower case
      {":14,,01@", false},
      {":14,01,@", false},
      {":@", false},
      {":14,00@", false},
      {": 14,00,14@", false},
      {":114,00,14@", false},
  };
  // frame_problem returns a value only when something is wrong, so an empty result means the frame
  // passes.
  for (const auto& c : cases) EXPECT_EQ(!frame_problem(c.frame).has_value(), c.ok) << c.frame;
}

TEST(KeyFrames, RepliesSplitIntoTextFields) {
  using V = std::vector<std::string>;
  // Splitting drops the first and last character without looking at them, as X14,01Y shows, and
  // keeps empty fields. It does not judge the frame; that is the work of frame_problem.
  EXPECT_EQ(split_reply_fields(":14,03,01,00,00,18@"), (V{"14", "03", "01", "00", "00", "18"}));
  EXPECT_EQ(split_reply_fields(":1@"), V{"1"});
  EXPECT_EQ(split_reply_fields(":14,,01@"), (V{"14", "", "01"}));
  EXPECT_EQ(split_reply_fields(":14,01,@"), (V{"14", "01", ""}));
  EXPECT_EQ(split_reply_fields("X14,01Y"), (V{"14", "01"}));
  EXPECT_TRUE(is_valid_utf8({':', 0xC3, 0xA9, '@'}));
  EXPECT_FALSE(is_valid_utf8({0xFF, 0xFE, 0xFD}));
  EXPECT_FALSE(is_valid_utf8({':', 0xC3}));
  EXPECT_FALSE(is_valid_utf8({0xED, 0xA0, 0x80}));  // a surrogate
}

TEST(KeyNames, BracketsAndSupportedPrefixes) {
  // The text between the last [ and the last ] is taken, so [a] [b] gives b and [a]b] gives a]b.
  // When the last ] stands before the last [, the name stays whole. Surrounding white space goes
  // too, including U+00A0 and U+2003.
  struct Strip {
    const char* in;
    const char* out;
  } strips[] = {{"Key [vrx-01A2]", "vrx-01A2"},
                {"[a] [b]", "b"},
                {"[a]b]", "a]b"},
                {"x]y[z", "x]y[z"},
                {" vrx-1 ", "vrx-1"},
                {"[  ]", ""},
                {"\xC2\xA0vrx-2\xE2\x80\x83", "vrx-2"}};
  for (const auto& s : strips) EXPECT_EQ(strip_bracketed_name(s.in), s.out) << s.in;
  // A name needs a known prefix with its hyphen at the start, in upper or lower case, after
  // trimming. Nothing has to follow the hyphen. In the sc case with an accented letter, a
  // three-byte prefix would end in the middle of a character, and the name must simply be refused.
  struct Name {
    const char* name;
    bool ok;
  } names[] = {{"VRX-1234", true},    {"Sc-7", true},      {"VORMILEX-A1", true},
               {"vormilex-", true},   {" vrx-9 ", true},   {"vrx", false},
               {"sc", false},         {"vormilex", false}, {"vormilexv1.0", false},
               {"", false},           {"   ", false},      {"vr\xC3\xA9x-1", false},
               {"sc\xC3\xA9", false}, {"xvrx-1", false}};
  for (const auto& n : names) EXPECT_EQ(is_supported_device_name(n.name), n.ok) << n.name;
}

TEST(KeyFingerNumbers, ReadingsCompareAsTheDeletionNeeds) {
  // Whole results are compared, errors included. 03 and +3 both read as 3. Two unreadable texts
  // are equal when they fail in the same way: 256 and 999 are both too large for eight bits, but
  // 256 and x fail differently.
  struct Case {
    const char* seen;
    const char* wanted;
    bool equal;
  } cases[] = {{"03", "3", true}, {"03", "+3", true}, {"03", "4", false},   {"03", "", false},
               {"", "", true},    {"0A", "x", true},  {"255", "255", true}, {"256", "999", true},
               {"+", "-1", true}, {"256", "x", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(read_u8_decimal(c.seen) == read_u8_decimal(c.wanted), c.equal)
        << c.seen << " / " << c.wanted;
  }
  // Each kind of failure has its own message, and the sign decides between too large and too
  // small.
  EXPECT_EQ(read_i32_decimal("").error, "cannot parse integer from empty string");
  EXPECT_EQ(read_i32_decimal("x").error, "invalid digit found in string");
  EXPECT_EQ(read_i32_decimal("99999999999").error, "number too large to fit in target type");
  EXPECT_EQ(read_i32_decimal("-99999999999").error, "number too small to fit in target type");
  EXPECT_EQ(read_i32_decimal("-254").value, std::optional<std::int32_t>(-254));
}

TEST(FingerprintRecord, TextReaderTakesObjectsAndTriples) {
  // An object needs its three fields as strings, each once; an unknown extra field is ignored. An
  // array needs exactly three strings in the same order. White space may surround the value, but
  // nothing else may follow it.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"id":"7","deviceFingerprintId":"3","fingerprintSlot":"LEFT_INDEX"})", true},
      {R"({"id":"7","deviceFingerprintId":"3","fingerprintSlot":"LEFT_INDEX","x":1})", true},
      {R"(["7","3","LEFT_INDEX"])", true},
      {" \n\t[\"7\",\"3\",\"L\"] \r\n", true},
      {R"({"id":"7","id":"8","deviceFingerprintId":"3","fingerprintSlot":"L"})", false},
      {R"({"id":"7","deviceFingerprintId":"3"})", false},
      {R"({"id":7,"deviceFingerprintId":"3","fingerprintSlot":"L"})", false},
      {R"(["7","3"])", false},
      {R"(["7","3","L","x"])", false},
      {R"(["7","3","L"]x)", false},
      {"", false},
      {"\"text\"", false},
      {"null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(single_finger_print_from_text(c.text).ok(), c.ok) << c.text;
}

}  // namespace
}  // namespace vx::bluetooth
