/*
 * Gives the key exchange and back-end reply records named writers and readers, each a thin call
 * into vx::forms. Writers return text, or an in-memory value where write_value is used; readers
 * hand the text to read_text and return its record or its failure string. Nothing is kept between
 * calls, and the meaning of the fields is not checked.
 */
#include "records/structs/backend.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

std::string key_exchange_request_to_json(const KeyExchangeRequest& request) {
  return forms::write_text(request);
}
std::string json_web_key_to_json(const JsonWebKey& key) { return forms::write_text(key); }
// The template argument selects the field table, so the caller decides which record the text is
// taken to be.
Result<JsonWebKey, std::string> deserialize_json_web_key(std::string_view text) {
  return forms::read_text<JsonWebKey>(text);
}

// Takes the same record as decrypted_get_ble_device_api_to_json, but the result can be put into a
// larger value without parsing.
nlohmann::json decrypted_get_ble_device_api_to_value(const DecryptedGetBleDeviceApi& reply) {
  return forms::write_value(reply);
}

std::string decrypted_get_fingerprint_api_to_json(const DecryptedGetFingerprintApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedGetFingerprintApi, std::string> decrypted_get_fingerprint_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedGetFingerprintApi>(text);
}

std::string decrypted_get_ble_device_api_to_json(const DecryptedGetBleDeviceApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedGetBleDeviceApi, std::string> decrypted_get_ble_device_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedGetBleDeviceApi>(text);
}

std::string decrypted_user_auth_api_to_json(const DecryptedUserAuthApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedUserAuthApi, std::string> decrypted_user_auth_api_from_json(std::string_view text) {
  return forms::read_text<DecryptedUserAuthApi>(text);
}

std::string return_api_init_phone_auth_to_json(const ReturnApiInitPhoneAuthInterface& reply) {
  return forms::write_text(reply);
}
// An error here means the text could not be read. A reply that reads well may still have request
// set to false, which the caller has to test.
Result<ReturnApiInitPhoneAuthInterface, std::string> return_api_init_phone_auth_from_json(
    std::string_view text) {
  return forms::read_text<ReturnApiInitPhoneAuthInterface>(text);
}

std::string return_api_check_phone_auth_to_json(const ReturnApiCheckPhoneAuthInterface& reply) {
  return forms::write_text(reply);
}
// A successful read does not promise a token or a pass; both are optional members.
Result<ReturnApiCheckPhoneAuthInterface, std::string> return_api_check_phone_auth_from_json(
    std::string_view text) {
  return forms::read_text<ReturnApiCheckPhoneAuthInterface>(text);
}

std::string decrypted_verify_otp_api_to_json(const DecryptedVerifyOtpApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedVerifyOtpApi, std::string> decrypted_verify_otp_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedVerifyOtpApi>(text);
}

std::string decrypted_phone_api_to_json(const DecryptedPhoneApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedPhoneApi, std::string> decrypted_phone_api_from_json(std::string_view text) {
  return forms::read_text<DecryptedPhoneApi>(text);
}

}  // namespace vx
