/*
 * Gives each back-end reply type a named pair of functions, one to JSON text and one from it. A
 * writer hands its record to forms::write_text; a reader names the target type for
 * forms::read_text and returns either the record or an error string. The field lists that drive
 * both directions are the RecordTraits specializations in the header. The forms templates are
 * included here rather than there, so users of the named functions need only the declarations. The
 * functions share no state and can be called in any order.
 */
#include "records/structs/credentials.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

std::string decrypted_credentials_api_to_json(const DecryptedCredentialsApi& reply) {
  return forms::write_text(reply);
}
// The target type is spelled out because the text argument alone cannot select it; the writers
// deduce theirs from the record.
Result<DecryptedCredentialsApi, std::string> decrypted_credentials_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedCredentialsApi>(text);
}

std::string decrypted_add_credentials_api_to_json(const DecryptedAddCredentialsApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedAddCredentialsApi, std::string> decrypted_add_credentials_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedAddCredentialsApi>(text);
}

std::string decrypted_edit_delete_credentials_api_to_json(
    const DecryptedEditDeleteCredentialsApi& reply) {
  return forms::write_text(reply);
}
// A failure comes back as the error string in the Result, with no partly filled record beside it.
Result<DecryptedEditDeleteCredentialsApi, std::string>
decrypted_edit_delete_credentials_api_from_json(std::string_view text) {
  return forms::read_text<DecryptedEditDeleteCredentialsApi>(text);
}

std::string decrypted_share_details_credentials_api_to_json(
    const DecryptedShareDetailsCredentialsApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedShareDetailsCredentialsApi, std::string>
decrypted_share_details_credentials_api_from_json(std::string_view text) {
  return forms::read_text<DecryptedShareDetailsCredentialsApi>(text);
}

std::string decrypted_temp_save_credentials_api_to_json(
    const DecryptedTempSaveCredentialsApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedTempSaveCredentialsApi, std::string> decrypted_temp_save_credentials_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedTempSaveCredentialsApi>(text);
}

// The nested records object is written through its own RecordTraits, so a key renamed there
// changes this text too.
std::string decrypted_share_save_credentials_user_api_to_json(
    const DecryptedShareSaveCredentialsUserApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedShareSaveCredentialsUserApi, std::string>
decrypted_share_save_credentials_user_api_from_json(std::string_view text) {
  return forms::read_text<DecryptedShareSaveCredentialsUserApi>(text);
}

std::string decrypted_share_details_credentials_user_api_to_json(
    const DecryptedShareDetailsCredentialsUserApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedShareDetailsCredentialsUserApi, std::string>
decrypted_share_details_credentials_user_api_from_json(std::string_view text) {
  return forms::read_text<DecryptedShareDetailsCredentialsUserApi>(text);
}

// The records member is a plain string, so it is written as a JSON string and not as nested JSON.
std::string decrypted_get_directory_api_to_json(const DecryptedGetDirectoryApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedGetDirectoryApi, std::string> decrypted_get_directory_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedGetDirectoryApi>(text);
}

std::string decrypted_save_directory_api_to_json(const DecryptedSaveDirectoryApi& reply) {
  return forms::write_text(reply);
}
Result<DecryptedSaveDirectoryApi, std::string> decrypted_save_directory_api_from_json(
    std::string_view text) {
  return forms::read_text<DecryptedSaveDirectoryApi>(text);
}

}  // namespace vx
