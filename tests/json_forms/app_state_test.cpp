// The utility state, authentication state, device, finger and menu entry.
#include "records/structs/app_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "base/errors/json_text.hpp"

namespace vx {
namespace {

using nlohmann::json;

// Feeds parsed JSON or JSON text to the readers of the utility state and of the smaller records
// around it, then compares the written text or the error message exactly. full_state supplies a
// complete 18-member object, built anew on each call, so a test can alter its copy without
// touching another's. The tests cover three input shapes: an object, a positional array, and a
// page command's arguments, where the failure text also names the argument and the command.
// authdone leaves out bletime here on purpose of the round trip: an absent time must come back as
// a written null.
json full_state() {
  return json::parse(
      R"({"initDone":true,"platformid":"p","phone":"555","pass":"x","regbledevice":{"a":1},
    "bledevice":{"bleDeviceId":"id","bleDeviceName":"name"},"isbluetoothconnected":false,"isFingerprintAuth":true,
    "passdata":[1],"searchPassData":"s","urlDetected":false,"maxAuthTime":5,"urldetecteddetails":0,
    "chromeSessionPasses":null,"blefirstmsg":true,"authdone":{"mkey":true,"mkeytime":"2024-06-01T10:00:00+05:30","ble":false},
    "utilityformtoopen":"ListCredentials","personalInfo":false})");
}

TEST(UtilityState, ReadsAllMembersAndWritesThemInOrder) {
  auto r = deserialize_utility_state(full_state());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->maxAuthTime, 5);
  // An explicit null is a value of its own for this member and is kept as JSON null. It is neither
  // refused nor replaced by the empty array that a new state starts with.
  EXPECT_EQ(r->chromeSessionPasses, json(nullptr));
  ASSERT_TRUE(r->bledevice);
  EXPECT_EQ(r->bledevice->bleDeviceName, "name");
  EXPECT_EQ(r->utilityformtoopen, UtilityButtonMenuItemAction::ListCredentials);
  // The output matches the input text except inside authdone: 10:00:00+05:30 is written in UTC as
  // 04:30:00Z, and the absent bletime appears as null.
  EXPECT_EQ(
      serialize_utility_state(*r),
      R"({"initDone":true,"platformid":"p","phone":"555","pass":"x","regbledevice":{"a":1},)"
      R"("bledevice":{"bleDeviceId":"id","bleDeviceName":"name"},"isbluetoothconnected":false,)"
      R"("isFingerprintAuth":true,"passdata":[1],"searchPassData":"s","urlDetected":false,"maxAuthTime":5,)"
      R"("urldetecteddetails":0,"chromeSessionPasses":null,"blefirstmsg":true,)"
      R"("authdone":{"mkey":true,"mkeytime":"2024-06-01T04:30:00Z","ble":false,"bletime":null},)"
      R"("utilityformtoopen":"ListCredentials","personalInfo":false})");
}

// A default-constructed state fixes the starting values: maxAuthTime is 2 and chromeSessionPasses
// is an empty array. Optional members without a value are written as null and not left out, so the
// text still has 18 members.
TEST(UtilityState, InitialStateIsWrittenWithNulls) {
  EXPECT_EQ(
      serialize_utility_state(UtilityState{}),
      R"({"initDone":false,"platformid":"","phone":"","pass":"","regbledevice":null,"bledevice":null,)"
      R"("isbluetoothconnected":false,"isFingerprintAuth":false,"passdata":null,"searchPassData":null,)"
      R"("urlDetected":false,"maxAuthTime":2,"urldetecteddetails":null,"chromeSessionPasses":[],)"
      R"("blefirstmsg":false,"authdone":{"mkey":false,"mkeytime":null,"ble":false,"bletime":null},)"
      R"("utilityformtoopen":null,"personalInfo":null})");
  // Single members have writers of their own, and each gives a complete JSON text: a bare number,
  // null for no device, and a quoted variant name for the menu entry.
  EXPECT_EQ(serialize_utility_state_max_auth_time(-3), "-3");
  EXPECT_EQ(serialize_utility_state_bledevice(std::nullopt), "null");
  EXPECT_EQ(serialize_utility_state_utilityformtoopen(UtilityButtonMenuItemAction::BioMetric),
            R"("BioMetric")");
}

// Each case damages one complete state and expects one message. The input is an already parsed
// value, so these messages carry no line or column.
TEST(UtilityState, Failures) {
  struct Case {
    std::function<void(json&)> change;
    const char* expected;
  } cases[] = {
      {[](json& s) { s.erase("chromeSessionPasses"); }, "missing field `chromeSessionPasses`"},
      {[](json& s) {
         // With two required members gone, the one declared first is reported: phone comes before
         // authdone.
         s.erase("phone");
         s.erase("authdone");
       },
       "missing field `phone`"},
      {[](json& s) {
         // A present value of the wrong type is reported ahead of an absent member. initDone is
         // missing and is declared first, yet the message is about maxAuthTime, because missing
         // members are looked for after the present ones have been read.
         s.erase("initDone");
         s["maxAuthTime"] = "5";
       },
       "invalid type: string \"5\", expected i32"},
      {[](json& s) { s["authdone"] = nullptr; },
       "invalid type: null, expected struct AuthDoneStruct"},
      {[](json& s) { s["bledevice"] = "x"; },
       "invalid type: string \"x\", expected struct BleDevice"},
      {[](json& s) { s["utilityformtoopen"] = "listcredentials"; },
       "unknown variant `listcredentials`, expected one of `AddNewCredential`, `ListCredentials`, "
       "`GeneratePassword`, `UserDetails`, `BioMetric`"},
      {[](json& s) { s["authdone"]["bletime"] = "2024-06-01T10:00:00"; }, "premature end of input"},
      {[](json& s) { s["authdone"]["mkeytime"] = 1; },
       "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
      {[](json& s) { s["authdone"] = json::object(); }, "missing field `mkey`"},
      {[](json& s) {
         // mkeytime is absent as well, but a missing time is allowed, so the first missing
         // required member is ble.
         s["authdone"] = {{"mkey", true}};
       },
       "missing field `ble`"},
  };
  for (const auto& c : cases) {
    // The state is created inside the loop because change edits it in place; sharing one would
    // carry the damage into the next case.
    json s = full_state();
    c.change(s);
    auto r = deserialize_utility_state(s);
    ASSERT_FALSE(r.ok()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
  // Optional members may all be absent.
  json s = full_state();
  // These seven may be absent. chromeSessionPasses is not in the list: it accepts null, but
  // leaving it out is a failure, as the first case above shows.
  for (const char* k : {"regbledevice", "bledevice", "passdata", "searchPassData",
                        "urldetecteddetails", "utilityformtoopen", "personalInfo"})
    s.erase(k);
  auto r = deserialize_utility_state(s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->bledevice || r->personalInfo || r->utilityformtoopen);
}

TEST(UtilityState, CommandArgumentForms) {
  json array = json::array();
  // The positional form has no names, so the values must follow declaration order. The list of
  // names is spelled out because nlohmann::json keeps object keys sorted, and walking the object
  // would give alphabetical order instead.
  for (const char* k : {"initDone", "platformid", "phone", "pass", "regbledevice", "bledevice",
                        "isbluetoothconnected", "isFingerprintAuth", "passdata", "searchPassData",
                        "urlDetected", "maxAuthTime", "urldetecteddetails", "chromeSessionPasses",
                        "blefirstmsg", "authdone", "utilityformtoopen", "personalInfo"})
    array.push_back(full_state()[k]);
  auto ok = utility_state_from_command(json{{"newState", array}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  // Both shapes must read to equal states, which also catches two members swapped in the list
  // above.
  EXPECT_EQ(*ok, *deserialize_utility_state(full_state()));
  // The dropped element is personalInfo. It may be absent from an object, but an array must still
  // hold a place for it, so 17 elements fail where 18 are expected.
  array.erase(array.size() - 1);
  auto short_array = utility_state_from_command(json{{"newState", array}});
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error(),
            "invalid args `newState` for command `set_utility_state`: invalid length 17, expected "
            "struct UtilityState "
            "with 18 elements");
  // An argument that is not there gets a message about the missing key, while one of the wrong
  // kind, as in the next check, gets the reader's own type message. Both share the same prefix.
  auto missing = utility_state_from_command(json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `newState` for command `set_utility_state`: command set_utility_state "
            "missing required key "
            "newState");
  auto wrong = utility_state_from_command(json{{"newState", 1}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(),
            "invalid args `newState` for command `set_utility_state`: invalid type: integer `1`, "
            "expected struct "
            "UtilityState");
}

TEST(AuthDone, FormsAndOrders) {
  // In the array form the nulls hold the places of the two times, so that false lands on ble.
  auto r = auth_done_struct_from_command(json{{"authdone", json::parse("[true,null,false,null]")}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (AuthDoneStruct{true, std::nullopt, false, std::nullopt}));
  // The half second is written with three digits: 10:00:00.5+05:30 becomes 04:30:00.500Z.
  auto t = deserialize_auth_done_struct(
      json::parse(R"({"mkey":true,"mkeytime":"2024-06-01T10:00:00.5+05:30","ble":true})"));
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(serialize_auth_done_struct(*t),
            R"({"mkey":true,"mkeytime":"2024-06-01T04:30:00.500Z","ble":true,"bletime":null})");
  // Going through a json value sorts the keys, so ble comes first here, whereas the direct text
  // writer above keeps mkey first.
  EXPECT_EQ(compact_json(auth_done_struct_to_value(*t)),
            R"({"ble":true,"bletime":null,"mkey":true,"mkeytime":"2024-06-01T04:30:00.500Z"})");
  // Too many elements and too few are worded differently: five against four asks for fewer
  // elements, while one against four names the struct and its length.
  auto seq = deserialize_auth_done_struct_seq(json::parse("[true,null,false,null,1]"));
  ASSERT_FALSE(seq.ok());
  EXPECT_EQ(seq.error(), "invalid length 5, expected fewer elements in array");
  auto seq_short = deserialize_auth_done_struct_seq(json::parse("[true]"));
  ASSERT_FALSE(seq_short.ok());
  EXPECT_EQ(seq_short.error(), "invalid length 1, expected struct AuthDoneStruct with 4 elements");
  auto bad = auth_done_struct_from_command(json{{"authdone", "x"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "invalid args `authdone` for command `updateauthdone`: invalid type: string \"x\", "
            "expected struct "
            "AuthDoneStruct");
}

TEST(DeviceAndFinger, Forms) {
  EXPECT_EQ(serialize_ble_device(BleDevice{"i", "n"}),
            R"({"bleDeviceId":"i","bleDeviceName":"n"})");
  auto dev = deserialize_ble_device(json::parse(R"({"bleDeviceName":"n"})"));
  ASSERT_FALSE(dev.ok());
  EXPECT_EQ(dev.error(), "missing field `bleDeviceId`");
  auto dev_seq = deserialize_ble_device_seq(json::parse(R"(["i"])"));
  ASSERT_FALSE(dev_seq.ok());
  EXPECT_EQ(dev_seq.error(), "invalid length 1, expected struct BleDevice with 2 elements");
  const SingleFingerPrint finger{"1", "f", "slot"};
  // The value writer yields sorted keys, which puts id last although it is the first field of the
  // record.
  EXPECT_EQ(compact_json(single_finger_print_to_value(finger)),
            R"({"deviceFingerprintId":"f","fingerprintSlot":"slot","id":"1"})");
  auto text = single_finger_print_from_text(
      R"({"id":"1","deviceFingerprintId":"f","fingerprintSlot":"slot"})");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, finger);
  // Reading from text adds a position. A missing member is noticed when the object closes, and
  // column 36 is that closing brace.
  auto text_bad = single_finger_print_from_text(R"({"id":"1","deviceFingerprintId":"f"})");
  ASSERT_FALSE(text_bad.ok());
  EXPECT_EQ(text_bad.error(), "missing field `fingerprintSlot` at line 1 column 36");
  // The braced list of three strings becomes a JSON array, so this reads the positional form
  // through the command's arguments.
  auto arg = single_finger_print_from_command(json{{"fingertodelete", {"1", "f", "slot"}}});
  ASSERT_TRUE(arg.ok());
  EXPECT_EQ(*arg, finger);
  auto arg_bad = single_finger_print_from_command(json{{"fingertodelete", nullptr}});
  ASSERT_FALSE(arg_bad.ok());
  EXPECT_EQ(arg_bad.error(),
            "invalid args `fingertodelete` for command `deletefingerauthcommand`: invalid type: "
            "null, expected struct "
            "SingleFingerPrint");
}

TEST(MenuAction, CommandArgument) {
  // A menu entry may also arrive as a map with the variant name as its one key and null as the
  // content. That is why the failure for null below says "string or map".
  auto ok = utility_button_menu_item_action_from_command(
      json{{"windowtoopen", {{"UserDetails", nullptr}}}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, UtilityButtonMenuItemAction::UserDetails);
  auto null = utility_button_menu_item_action_from_command(json{{"windowtoopen", nullptr}});
  ASSERT_FALSE(null.ok());
  EXPECT_EQ(null.error(),
            "invalid args `windowtoopen` for command `openutilitybuttonformwindow`: invalid type: "
            "null, expected string "
            "or map");
  EXPECT_EQ(
      serialize_utility_button_menu_item_action(UtilityButtonMenuItemAction::AddNewCredential),
      R"("AddNewCredential")");
}

}  // namespace
}  // namespace vx
