/*
 * Defines plain records for the key exchange and for the back end's answers, each with a table in
 * vx::forms that names its members for JSON. A KeyExchangeRequest is only written, while a reply
 * is read from text into its record and can be written out again for the page. Flags start false
 * and strings start empty, so a default record claims no success. Members that need a separate
 * "not there" state are std::optional.
 */
#pragma once

// Records of the key exchange and of the back end's login and device replies.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/result.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx {

// A public key with the member names of a JSON Web Key.
struct JsonWebKey {
  std::string kty;
  std::string crv;
  std::string x;
  std::string y;
  bool ext = false;
  // A missing list and an empty list are different states and compare as unequal. Test for
  // presence before using the list.
  std::optional<std::vector<std::string>> key_ops;
  std::optional<std::string> alg;
  bool operator==(const JsonWebKey&) const = default;
};

// Body of the start-up key-exchange request.
struct KeyExchangeRequest {
  // Held by value: the request has its own copy of the key, and later changes to the source key do
  // not reach it.
  JsonWebKey clientpublickey;
  std::string platformtype;
  std::string platformid;
  bool operator==(const KeyExchangeRequest&) const = default;
};

// The entries of fingerprints are strings, not SingleFingerPrint records, so reading this reply
// does not check what is inside them. The flag and the list are not tied together: fingerprint can
// be true while the list is missing.
struct DecryptedGetFingerprintApi {
  bool fingerprint = false;
  std::string message;
  std::optional<std::vector<std::string>> fingerprints;
  bool operator==(const DecryptedGetFingerprintApi&) const = default;
};

// The id and the name are not optional, so a record without a device holds empty strings there,
// and the device flag is what separates the two cases.
struct DecryptedGetBleDeviceApi {
  bool device = false;
  std::string message;
  std::string bledeviceid;
  std::string bledevicename;
  bool operator==(const DecryptedGetBleDeviceApi&) const = default;
};

// There is no flag beside the token, and token is a plain string, so a missing token can only show
// as an empty one.
struct DecryptedUserAuthApi {
  std::string token;
  std::string message;
  bool operator==(const DecryptedUserAuthApi&) const = default;
};

// The two flags are independent of each other, and requestid and salt stay empty strings unless
// they are filled, whatever the flags say.
struct ReturnApiInitPhoneAuthInterface {
  bool request = false;
  std::string requestid;
  std::string salt;
  bool newuser = false;
  std::string message;
  bool operator==(const ReturnApiInitPhoneAuthInterface&) const = default;
};

// The flags are separate, so a record can say that a result has arrived but is not a success
// (true, false). The type does not tie token and pass to success either; check each for a value
// before using it.
struct ReturnApiCheckPhoneAuthInterface {
  bool resultreceived = false;
  bool success = false;
  std::optional<std::string> token;
  std::optional<std::string> pass;
  std::string message;
  bool operator==(const ReturnApiCheckPhoneAuthInterface&) const = default;
};

// Because newuser starts false, a default record looks the same as a reply about an existing user
// with an empty message.
struct DecryptedVerifyOtpApi {
  bool newuser = false;
  std::string message;
  bool operator==(const DecryptedVerifyOtpApi&) const = default;
};

// The members of DecryptedVerifyOtpApi plus a salt. The two are unrelated types, so one cannot be
// passed where the other is expected.
struct DecryptedPhoneApi {
  bool newuser = false;
  std::string salt;
  std::string message;
  bool operator==(const DecryptedPhoneApi&) const = default;
};

// Key exchange.
std::string key_exchange_request_to_json(const KeyExchangeRequest& request);
std::string json_web_key_to_json(const JsonWebKey& key);
// Reads one JsonWebKey from JSON text (the whole text).
Result<JsonWebKey, std::string> deserialize_json_web_key(std::string_view text);

// Writers: the command's answer to the page.
std::string decrypted_get_fingerprint_api_to_json(const DecryptedGetFingerprintApi& reply);
std::string decrypted_get_ble_device_api_to_json(const DecryptedGetBleDeviceApi& reply);
// The one writer here that yields an in-memory value; the others return finished text.
nlohmann::json decrypted_get_ble_device_api_to_value(const DecryptedGetBleDeviceApi& reply);
std::string decrypted_user_auth_api_to_json(const DecryptedUserAuthApi& reply);
std::string return_api_init_phone_auth_to_json(const ReturnApiInitPhoneAuthInterface& reply);
std::string return_api_check_phone_auth_to_json(const ReturnApiCheckPhoneAuthInterface& reply);
std::string decrypted_verify_otp_api_to_json(const DecryptedVerifyOtpApi& reply);
std::string decrypted_phone_api_to_json(const DecryptedPhoneApi& reply);

// Readers of the opened reply payload (failures end with the position).
Result<DecryptedGetFingerprintApi, std::string> decrypted_get_fingerprint_api_from_json(
    std::string_view text);
Result<DecryptedGetBleDeviceApi, std::string> decrypted_get_ble_device_api_from_json(
    std::string_view text);
// The failure string and the record's message are different things: the first is there when
// reading failed, the second belongs to a reply that was read.
Result<DecryptedUserAuthApi, std::string> decrypted_user_auth_api_from_json(std::string_view text);
Result<ReturnApiInitPhoneAuthInterface, std::string> return_api_init_phone_auth_from_json(
    std::string_view text);
Result<ReturnApiCheckPhoneAuthInterface, std::string> return_api_check_phone_auth_from_json(
    std::string_view text);
Result<DecryptedVerifyOtpApi, std::string> decrypted_verify_otp_api_from_json(
    std::string_view text);
Result<DecryptedPhoneApi, std::string> decrypted_phone_api_from_json(std::string_view text);

}  // namespace vx

namespace vx::forms {

template <>
struct RecordTraits<JsonWebKey> {
  using R = JsonWebKey;
  static constexpr std::string_view name = "JsonWebKey";
  // The quoted names are the JSON side and the pointers the C++ side. Four of the members are
  // plain strings, so a name paired with the wrong one of them would still compile.
  static constexpr auto fields = std::make_tuple(
      field("kty", &R::kty), field("crv", &R::crv), field("x", &R::x), field("y", &R::y),
      field("ext", &R::ext), field("key_ops", &R::key_ops), field("alg", &R::alg));
};

template <>
struct RecordTraits<KeyExchangeRequest> {
  using R = KeyExchangeRequest;
  static constexpr std::string_view name = "KeyExchangeRequest";
  // clientpublickey is itself a record and depends on the JsonWebKey table above.
  static constexpr auto fields =
      std::make_tuple(field("clientpublickey", &R::clientpublickey),
                      field("platformtype", &R::platformtype), field("platformid", &R::platformid));
};

template <>
struct RecordTraits<DecryptedGetFingerprintApi> {
  using R = DecryptedGetFingerprintApi;
  static constexpr std::string_view name = "DecryptedGetFingerprintApi";
  // The names fingerprint and fingerprints differ by one letter, but the first is the flag and the
  // second the optional list.
  static constexpr auto fields =
      std::make_tuple(field("fingerprint", &R::fingerprint), field("message", &R::message),
                      field("fingerprints", &R::fingerprints));
};

template <>
struct RecordTraits<DecryptedGetBleDeviceApi> {
  using R = DecryptedGetBleDeviceApi;
  static constexpr std::string_view name = "DecryptedGetBleDeviceApi";
  static constexpr auto fields = std::make_tuple(
      field("device", &R::device), field("message", &R::message),
      field("bledeviceid", &R::bledeviceid), field("bledevicename", &R::bledevicename));
};

template <>
struct RecordTraits<DecryptedUserAuthApi> {
  using R = DecryptedUserAuthApi;
  static constexpr std::string_view name = "DecryptedUserAuthApi";
  // Both members are strings, so in an array only this order would tell the token from the
  // message.
  static constexpr auto fields =
      std::make_tuple(field("token", &R::token), field("message", &R::message));
};

template <>
struct RecordTraits<ReturnApiInitPhoneAuthInterface> {
  using R = ReturnApiInitPhoneAuthInterface;
  static constexpr std::string_view name = "ReturnApiInitPhoneAuthInterface";
  // Follows the order of the struct. requestid, salt and message share a type, so the compiler
  // would not notice if two of them were exchanged.
  static constexpr auto fields = std::make_tuple(
      field("request", &R::request), field("requestid", &R::requestid), field("salt", &R::salt),
      field("newuser", &R::newuser), field("message", &R::message));
};

template <>
struct RecordTraits<ReturnApiCheckPhoneAuthInterface> {
  using R = ReturnApiCheckPhoneAuthInterface;
  static constexpr std::string_view name = "ReturnApiCheckPhoneAuthInterface";
  // token and pass have the same optional type. Crossing their pointers would compile, and writing
  // a record and reading it back would not reveal it, since both directions use this one table.
  static constexpr auto fields = std::make_tuple(
      field("resultreceived", &R::resultreceived), field("success", &R::success),
      field("token", &R::token), field("pass", &R::pass), field("message", &R::message));
};

template <>
struct RecordTraits<DecryptedVerifyOtpApi> {
  using R = DecryptedVerifyOtpApi;
  static constexpr std::string_view name = "DecryptedVerifyOtpApi";
  static constexpr auto fields =
      std::make_tuple(field("newuser", &R::newuser), field("message", &R::message));
};

template <>
struct RecordTraits<DecryptedPhoneApi> {
  using R = DecryptedPhoneApi;
  static constexpr std::string_view name = "DecryptedPhoneApi";
  // salt sits between the two members shared with DecryptedVerifyOtpApi, so by position message is
  // third here and second there.
  static constexpr auto fields = std::make_tuple(
      field("newuser", &R::newuser), field("salt", &R::salt), field("message", &R::message));
};

}  // namespace vx::forms
