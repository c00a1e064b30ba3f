// Database rows: value writers (sorted keys), text writers (declaration order).
#include <gtest/gtest.h>

#include "base/errors/json_text.hpp"
#include "records/structs/db_rows_json.hpp"

namespace vx {
namespace {

// Turns database rows into JSON by two routes and pins the member order of each. The value writers
// go through a json object, which sorts its keys, while the text writers follow the order of the
// fields. In both, an optional column without a value is written as null. The last test sends
// settings back through the reader and checks how a bad command argument is reported.
TEST(DbRows, ValueWritersKeepSortedKeysAndNulls) {
  EXPECT_EQ(compact_json(ble_row_to_value(Ble{3, "555", true, "dev"})),
            R"({"bleid":"dev","id":3,"isble":true,"mobileno":"555"})");
  EXPECT_EQ(
      compact_json(pass_row_to_value(Pass{1, "u", "n", "", true, "d", "t", "p"})),
      R"({"data":"d","id":1,"name":"n","onlyble":true,"passperiod":"p","passtype":"t","uid":"u","url":""})");
  // token and pass are not given in the braces, so they keep their default of no value and appear
  // as null next to the explicit nullopt for salt.
  EXPECT_EQ(
      compact_json(
          app_data_row_to_value(AppData{1, "555", std::nullopt, true, false, true, false})),
      R"({"id":1,"isnewuser":true,"isotpsent":true,"isotpverified":false,"isshowwelcome":false,)"
      R"("mobileno":"555","pass":null,"salt":null,"token":null})");
  EXPECT_EQ(compact_json(auth_settings_row_to_value(AuthSettings{})),
            R"({"ble_auth_timestamp":null,"mkey_auth_timestamp":null})");
  EXPECT_EQ(compact_json(platform_id_row_to_value(PlatformId{1, "abc"})),
            R"({"id":1,"platform_id":"abc"})");
  EXPECT_EQ(compact_json(encryption_keys_row_to_value(EncryptionKeys{1, "k"})),
            R"({"id":1,"key":"k"})");
  EXPECT_EQ(compact_json(shared_pass_list_to_value({})), "[]");
  // Position 1 is directly after the opening bracket, so this checks that the row with id 1 comes
  // first. data leads because of the sorted keys, and it is empty because just the id was given.
  EXPECT_EQ(compact_json(pass_list_to_value({Pass{1}, Pass{2}})).find(R"({"data":"","id":1,)"), 1u);
  EXPECT_EQ(compact_json(value_list_to_value({nlohmann::json(1), nlohmann::json("a")})),
            R"([1,"a"])");
  EXPECT_EQ(compact_json(directory_list_to_value({Directory{7, "d", "m", "n", "e"}})),
            R"([{"dataid":"d","email":"e","id":7,"mobileno":"m","name":"n"}])");
}

TEST(DbRows, TextWritersKeepDeclarationOrder) {
  EXPECT_EQ(app_settings_to_json(AppSettings{1, true, false, 2, false, true}),
            R"({"id":1,"systemstart":true,"autodeviceconnect":false,"maxauthtime":2,)"
            R"("main_window_hidden":false,"utility_window_hidden":true})");
  EXPECT_EQ(
      app_data_row_to_json(AppData{1, "555", "s", true, false, true, false, std::nullopt, "p"}),
      R"({"id":1,"mobileno":"555","salt":"s","isotpsent":true,"isotpverified":false,"isnewuser":true,)"
      R"("isshowwelcome":false,"token":null,"pass":"p"})");
  // A row that was not found is still a valid answer: an empty optional gives the text null.
  EXPECT_EQ(app_data_row_to_json(std::optional<AppData>{}), "null");
  EXPECT_EQ(directory_list_to_json({}), "[]");
  // Rows stay in the order of the list and are not sorted by id: 1 comes before -2.
  EXPECT_EQ(
      directory_list_to_json({Directory{1, "a", "b", "c", "d"}, Directory{-2, "e", "f", "g", "h"}}),
      R"([{"id":1,"dataid":"a","mobileno":"b","name":"c","email":"d"},)"
      R"({"id":-2,"dataid":"e","mobileno":"f","name":"g","email":"h"}])");
  EXPECT_EQ(directory_row_to_json(Directory{1, "a", "b", "c", "d"}),
            R"({"id":1,"dataid":"a","mobileno":"b","name":"c","email":"d"})");
}

TEST(DbRows, SettingsRoundTripAndCommandArgument) {
  // The values differ from those in the earlier text test, and the negative time shows that the
  // reader accepts any sign here without clamping.
  const AppSettings s{4, false, true, -7, true, false};
  auto back = app_settings_from_value(nlohmann::json::parse(app_settings_to_json(s)));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, s);
  auto missing = app_settings_from_command(nlohmann::json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `appSettings` for command `updatesettings`: command updatesettings "
            "missing required key "
            "appSettings");
  // {1, true} becomes an array, so it is taken as the positional form and falls short: two
  // elements where six are needed.
  auto bad = app_settings_from_command(nlohmann::json{{"appSettings", {1, true}}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "invalid args `appSettings` for command `updatesettings`: invalid length 2, expected "
            "struct AppSettings "
            "with 6 elements");
}

}  // namespace
}  // namespace vx
