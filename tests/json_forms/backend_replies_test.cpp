// The back end's replies and the key-exchange records, read from the opened
// payload text and written back as the command's answer.
#include <gtest/gtest.h>

#include "base/errors/json_text.hpp"
#include "records/structs/backend.hpp"
#include "records/structs/credentials.hpp"

namespace vx {
namespace {

// Reads reply texts into records and checks either the text written back or the exact failure
// message. Writing starts from the record, not from the input, so unknown members vanish, members
// return in a fixed order and array input comes out as objects. failure serves the tables of bad
// input: it hands back the error text, and if the read unexpectedly succeeds it records a test
// failure and returns an empty string instead of asking a good result for its error.
template <class T>
std::string failure(Result<T, std::string> r) {
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error();
}

// The count must be an integer from 0 to 65535. An integer outside that range is an "invalid
// value", whereas a number written with a point or exponent is an "invalid type" even when it is
// whole, so 1.0 and 1e2 are both refused.
TEST(CredentialReplies, SharedCountRange) {
  struct Case {
    const char* count;
    const char* error;  // empty: read and written back unchanged
  } cases[] = {
      {"0", ""},
      {"65535", ""},
      {"65536", "invalid value: integer `65536`, expected u16"},
      {"-1", "invalid value: integer `-1`, expected u16"},
      {"1.0", "invalid type: floating point `1.0`, expected u16"},
      {"1e2", "invalid type: floating point `100.0`, expected u16"},
      {"2.5", "invalid type: floating point `2.5`, expected u16"},
      {"\"5\"", "invalid type: string \"5\", expected u16"},
      {"null", "invalid type: null, expected u16"},
  };
  for (const auto& c : cases) {
    // The count is pasted in as raw text so that its spelling reaches the parser. Building the
    // input from a json value would lose the difference between 1e2 and 100.0.
    const std::string text =
        std::string(
            R"({"hascredentials":true,"message":"m","credentials":[{"uid":"u","credentials":"c","credentialsharedcount":)") +
        c.count + "}]}";
    auto r = decrypted_credentials_api_from_json(text);
    if (*c.error == '\0') {
      ASSERT_TRUE(r.ok()) << c.count << ": " << r.error();
      // Comparing with the input itself works because the text above already has its members in
      // the order the writer uses and contains no spaces.
      EXPECT_EQ(decrypted_credentials_api_to_json(*r), text);
    } else {
      ASSERT_FALSE(r.ok()) << c.count;
      // The position is cut off because its column depends on how long the pasted count is.
      EXPECT_EQ(r.error().substr(0, r.error().find(" at line")), c.error) << c.count;
    }
  }
}

TEST(CredentialReplies, AnswersAreRewrittenFromTheRecord) {
  // The unknown member status is skipped without an error and is gone from the answer, and the
  // remaining members come out in the writer's order.
  auto empty = decrypted_credentials_api_from_json(
      R"({"status":"x","credentials":[],"message":"none","hascredentials":false})");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(decrypted_credentials_api_to_json(*empty),
            R"({"hascredentials":false,"message":"none","credentials":[]})");
  // An array is accepted in place of an object: the first element is message and the second is
  // share.
  auto save_dir = decrypted_save_directory_api_from_json(R"(["t",true])");
  ASSERT_TRUE(save_dir.ok());
  EXPECT_EQ(decrypted_save_directory_api_to_json(*save_dir), R"({"message":"t","share":true})");
  // records is one string here, even though it holds JSON pieces with a separator between them. It
  // must pass through unsplit, with its quotes escaped again on writing.
  auto dir = decrypted_get_directory_api_from_json(
      R"({"message":"m","records":"{\"id\":1}_#&#_{\"id\":2}"})");
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(decrypted_get_directory_api_to_json(*dir),
            R"({"message":"m","records":"{\"id\":1}_#&#_{\"id\":2}"})");
  // For this reply records is a single record, not a list. The seven strings are taken as its
  // fields in order and written back as a named object.
  auto user = decrypted_share_save_credentials_user_api_from_json(
      R"({"share":true,"message":"m","records":["u","c","t","d","o","e","cr"]})");
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(
      decrypted_share_save_credentials_user_api_to_json(*user),
      R"({"share":true,"message":"m","records":{"uid":"u","credentialuid":"c","sharedtype":"t","shareddate":"d",)"
      R"("ownermobileno":"o","expiredate":"e","credentials":"cr"}})");
  // Here the outer array of saverecords is a list and the inner one is a record in positional
  // form, hence one entry and not seven.
  auto lists = decrypted_share_details_credentials_user_api_from_json(
      R"({"share":true,"message":"m","temprecords":[],"saverecords":[["u","c","t","d","o","e","cr"]]})");
  ASSERT_TRUE(lists.ok()) << lists.error();
  EXPECT_TRUE(lists->temprecords.empty());
  ASSERT_EQ(lists->saverecords.size(), 1u);
  auto temp = decrypted_temp_save_credentials_api_from_json(
      R"({"share":true,"message":"m","unregistereduser":["1","2"],"sharedetails":[{"credentialuid":"c","sharedtype":"t","shareddate":"d","sharedusermobileno":"n"}]})");
  ASSERT_TRUE(temp.ok()) << temp.error();
  EXPECT_EQ(
      decrypted_temp_save_credentials_api_to_json(*temp),
      R"({"share":true,"message":"m","unregistereduser":["1","2"],"sharedetails":[{"credentialuid":"c",)"
      R"("sharedtype":"t","shareddate":"d","sharedusermobileno":"n"}]})");
  auto add = decrypted_add_credentials_api_from_json(R"({"uid":"u","message":"m"})");
  ASSERT_TRUE(add.ok());
  EXPECT_EQ(decrypted_add_credentials_api_to_json(*add), R"({"uid":"u","message":"m"})");
}

// The columns show where reading stopped. After a bad null it is the last letter of the value
// (37), for a missing member it is the closing brace (40), and for a repeated member it is the end
// of the second key (21). When a list or object stands where a string belongs, it is the character
// before the opening bracket, such as 25 for the colon ahead of records' "[".
TEST(CredentialReplies, FailureTexts) {
  struct Case {
    // Holds the text itself, so the reads run while the table is being built, before the loop
    // compares anything.
    std::string got;
    const char* expected;
  } cases[] = {
      {failure(decrypted_credentials_api_from_json(
           R"({"hascredentials":true,"message":null,"credentials":[]})")),
       "invalid type: null, expected a string at line 1 column 37"},
      {failure(decrypted_credentials_api_from_json(R"({"hascredentials":true,"credentials":[]})")),
       "missing field `message` at line 1 column 40"},
      {failure(decrypted_credentials_api_from_json(
           R"({"hascredentials":true,"message":"m","credentials":null})")),
       "invalid type: null, expected a sequence at line 1 column 55"},
      {failure(decrypted_share_save_credentials_user_api_from_json(
           R"({"share":true,"message":"m","records":[{"uid":"u"}]})")),
       "invalid type: map, expected a string at line 1 column 39"},
      {failure(decrypted_get_directory_api_from_json(R"({"message":"m","records":[]})")),
       "invalid type: sequence, expected a string at line 1 column 25"},
      {failure(decrypted_share_details_credentials_api_from_json(
           R"({"share":true,"message":"m","sharedetails":[{"uid":"u","credentialuid":"c","sharedtype":"t","shareddate":"d","expiredate":"e","sharedusermobileno":"n"}]})")),
       "missing field `temp` at line 1 column 151"},
      {failure(
           decrypted_save_directory_api_from_json(R"({"share":true,"share":false,"message":"m"})")),
       "duplicate field `share` at line 1 column 21"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(KeyExchange, JsonWebKey) {
  // The extra member use is ignored, and the two optional members key_ops and alg may be absent.
  // They are still written, as null.
  auto none = deserialize_json_web_key(
      R"({"kty":"OKP","crv":"X25519","x":"a","y":"","ext":true,"use":"enc"})");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->key_ops || none->alg);
  EXPECT_EQ(json_web_key_to_json(*none),
            R"({"kty":"OKP","crv":"X25519","x":"a","y":"","ext":true,"key_ops":null,"alg":null})");
  // In the array form the optional members need explicit nulls. The last case below drops one of
  // them and fails with length 6 against 7.
  auto nulls = deserialize_json_web_key(R"(["OKP","X25519","a","",false,null,null])");
  ASSERT_TRUE(nulls.ok());
  // The key_ops case lacks the required members too, but the wrong type is met first while
  // reading, so that is what gets reported.
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"({"kty":"OKP","crv":"X25519","x":"a","y":""})", "missing field `ext` at line 1 column 43"},
      {R"({"crv":"X25519","x":"a","y":""})", "missing field `kty` at line 1 column 31"},
      {R"({"kty":"OKP","crv":"X25519","x":"a","y":"","ext":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 55"},
      {R"({"key_ops":"deriveKey"})",
       "invalid type: string \"deriveKey\", expected a sequence at line 1 column 22"},
      {R"({"x":"a","x":"b"})", "duplicate field `x` at line 1 column 12"},
      {R"(["OKP","X25519","a","",false,null])",
       "invalid length 6, expected struct JsonWebKey with 7 elements at line 1 column 34"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure(deserialize_json_web_key(c.input)), c.expected) << c.input;

  // The fields are filled in a different order from the one written: the output starts with
  // clientpublickey, whatever the order of assignment.
  KeyExchangeRequest request;
  request.platformid = "pid";
  request.platformtype = "windows";
  request.clientpublickey =
      JsonWebKey{"OKP", "X25519", "xx", "", true, std::vector<std::string>{"deriveKey"}, "ECDH"};
  EXPECT_EQ(
      key_exchange_request_to_json(request),
      R"({"clientpublickey":{"kty":"OKP","crv":"X25519","x":"xx","y":"","ext":true,"key_ops":["deriveKey"],)"
      R"("alg":"ECDH"},"platformtype":"windows","platformid":"pid"})");
}

TEST(LoginReplies, FormsAndFailures) {
  // token and pass are optional and come back as null when absent. success is required, as the
  // next check shows.
  auto check = return_api_check_phone_auth_from_json(
      R"({"resultreceived":true,"success":false,"message":"wait"})");
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(return_api_check_phone_auth_to_json(*check),
            R"({"resultreceived":true,"success":false,"token":null,"pass":null,"message":"wait"})");
  EXPECT_EQ(
      failure(return_api_check_phone_auth_from_json(R"({"resultreceived":true,"message":"m"})")),
      "missing field `success` at line 1 column 37");
  // Leaving out token and pass is fine in an object but not in an array, where three elements
  // cannot be matched to five places.
  EXPECT_EQ(failure(return_api_check_phone_auth_from_json(R"([true,false,"m"])")),
            "invalid length 3, expected struct ReturnApiCheckPhoneAuthInterface with 5 elements at "
            "line 1 column 16");
  auto fp = decrypted_get_fingerprint_api_from_json(R"({"fingerprint":false,"message":"m"})");
  ASSERT_TRUE(fp.ok());
  EXPECT_EQ(decrypted_get_fingerprint_api_to_json(*fp),
            R"({"fingerprint":false,"message":"m","fingerprints":null})");
  // An empty list and no list are kept apart: the absent fingerprints above become null, while []
  // stays [].
  auto fp_empty = decrypted_get_fingerprint_api_from_json(
      R"({"fingerprint":false,"message":"m","fingerprints":[]})");
  ASSERT_TRUE(fp_empty.ok());
  EXPECT_EQ(decrypted_get_fingerprint_api_to_json(*fp_empty),
            R"({"fingerprint":false,"message":"m","fingerprints":[]})");
  auto phone = decrypted_phone_api_from_json(R"({"message":"m","salt":"s","newuser":false})");
  ASSERT_TRUE(phone.ok());
  EXPECT_EQ(decrypted_phone_api_to_json(*phone), R"({"newuser":false,"salt":"s","message":"m"})");
  EXPECT_EQ(decrypted_verify_otp_api_to_json(DecryptedVerifyOtpApi{true, "ok"}),
            R"({"newuser":true,"message":"ok"})");
  // A number is not converted to a string, so a numeric requestid is refused at its last digit,
  // column 30.
  EXPECT_EQ(failure(return_api_init_phone_auth_from_json(
                R"({"request":true,"requestid":12,"salt":"s","newuser":true,"message":"m"})")),
            "invalid type: integer `12`, expected a string at line 1 column 30");
  EXPECT_EQ(failure(decrypted_user_auth_api_from_json(R"({"token":"t","message":null})")),
            "invalid type: null, expected a string at line 1 column 27");
  const DecryptedGetBleDeviceApi ble{true, "m", "id", "name"};
  // The value form has sorted keys, so bledeviceid leads although device is the first field.
  EXPECT_EQ(compact_json(decrypted_get_ble_device_api_to_value(ble)),
            R"({"bledeviceid":"id","bledevicename":"name","device":true,"message":"m"})");
  // Writing and reading back must give an equal record, which ties the writer's member names to
  // those the reader expects.
  auto ble_back = decrypted_get_ble_device_api_from_json(decrypted_get_ble_device_api_to_json(ble));
  ASSERT_TRUE(ble_back.ok());
  EXPECT_EQ(*ble_back, ble);
}

}  // namespace
}  // namespace vx
