/*
 * Describes reply records twice: as plain structs, and as RecordTraits specializations that pair
 * each JSON key with a member pointer. The Api structs are the inner records, held singly or in
 * vectors by the Decrypted structs, which are the whole replies. The named readers and writers
 * declared between the two halves are entry points for whole replies only; inner records are
 * reached through the reply that holds them. The generic forms code knows a member only by its
 * entry in the fields tuple, so a member added to a struct needs an entry there as well.
 */
#pragma once

// The back end's credential, sharing and directory replies. Each is read from
// the opened reply payload (a JSON text) and written back, in declaration
// order, as the answer of the command that made the call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/result.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx {

// Element type of DecryptedCredentialsApi::credentials. Its own credentials member is a single
// string, although the outer member of the same name is an array.
struct ApiCredentialsStructure {
  std::string uid;
  std::string credentials;
  // Sixteen unsigned bits hold 0 to 65535, so a count of 65536 does not fit. The initializer also
  // keeps a default-made record comparable, since reading an unset integer would be undefined.
  std::uint16_t credentialsharedcount = 0;
  // The defaulted comparison covers every member, so a new member takes part without a change
  // here.
  bool operator==(const ApiCredentialsStructure&) const = default;
};

// Element type of DecryptedShareDetailsCredentialsApi::sharedetails. It carries
// sharedusermobileno, where ApiSharedDetailCredUserstructure carries ownermobileno, so the two are
// not interchangeable.
struct ApiSharedDetailCredstructure {
  std::string uid;
  std::string credentialuid;
  std::string sharedtype;
  // Dates are kept as text and not parsed. Equality therefore compares characters, and two
  // spellings of the same day count as different.
  std::string shareddate;
  std::string expiredate;
  bool temp = false;
  std::string sharedusermobileno;
  bool operator==(const ApiSharedDetailCredstructure&) const = default;
};

// Element type of DecryptedTempSaveCredentialsApi::sharedetails. It has four of the members of
// ApiSharedDetailCredstructure and lacks uid, expiredate and temp.
struct ApiTempSharedDetailstructure {
  std::string credentialuid;
  std::string sharedtype;
  std::string shareddate;
  std::string sharedusermobileno;
  bool operator==(const ApiTempSharedDetailstructure&) const = default;
};

// Used by two replies: once as a single object in DecryptedShareSaveCredentialsUserApi, and as the
// element of both arrays in DecryptedShareDetailsCredentialsUserApi. A change here alters the JSON
// of both.
struct ApiSharedDetailCredUserstructure {
  std::string uid;
  std::string credentialuid;
  std::string sharedtype;
  std::string shareddate;
  std::string ownermobileno;
  std::string expiredate;
  std::string credentials;
  bool operator==(const ApiSharedDetailCredUserstructure&) const = default;
};

// The flag and the array are separate keys and nothing here keeps them in step, so the record can
// hold true with an empty array.
struct DecryptedCredentialsApi {
  bool hascredentials = false;
  std::string message;
  std::vector<ApiCredentialsStructure> credentials;
  bool operator==(const DecryptedCredentialsApi&) const = default;
};

// Has no flag or status member; the two strings are all that the reply carries.
struct DecryptedAddCredentialsApi {
  std::string uid;
  std::string message;
  bool operator==(const DecryptedAddCredentialsApi&) const = default;
};

// The status is a string here, not a bool as in the share replies, so callers must compare text.
struct DecryptedEditDeleteCredentialsApi {
  std::string status;
  std::string message;
  bool operator==(const DecryptedEditDeleteCredentialsApi&) const = default;
};

struct DecryptedShareDetailsCredentialsApi {
  bool share = false;
  std::string message;
  std::vector<ApiSharedDetailCredstructure> sharedetails;
  bool operator==(const DecryptedShareDetailsCredentialsApi&) const = default;
};

// The only reply with two arrays of different kinds: unregistereduser holds bare strings, while
// sharedetails holds objects.
struct DecryptedTempSaveCredentialsApi {
  bool share = false;
  std::string message;
  std::vector<std::string> unregistereduser;
  std::vector<ApiTempSharedDetailstructure> sharedetails;
  bool operator==(const DecryptedTempSaveCredentialsApi&) const = default;
};

struct DecryptedShareSaveCredentialsUserApi {
  bool share = false;
  std::string message;
  // One object held by value, not an array and not optional. A default-made reply therefore has a
  // record of empty strings, with no separate state for "no record".
  ApiSharedDetailCredUserstructure records;
  bool operator==(const DecryptedShareSaveCredentialsUserApi&) const = default;
};

struct DecryptedShareDetailsCredentialsUserApi {
  bool share = false;
  std::string message;
  // Both arrays have the same element type, so only the key tells them apart; swapping them would
  // still compile.
  std::vector<ApiSharedDetailCredUserstructure> temprecords;
  std::vector<ApiSharedDetailCredUserstructure> saverecords;
  bool operator==(const DecryptedShareDetailsCredentialsUserApi&) const = default;
};

struct DecryptedGetDirectoryApi {
  std::string message;
  // A string, unlike the records object of DecryptedShareSaveCredentialsUserApi. Whatever
  // structure the text has is left for the caller to parse.
  std::string records;
  bool operator==(const DecryptedGetDirectoryApi&) const = default;
};

// Here message comes before share, the reverse of the other four replies with a share flag. The
// order shows in the written text.
struct DecryptedSaveDirectoryApi {
  std::string message;
  bool share = false;
  bool operator==(const DecryptedSaveDirectoryApi&) const = default;
};

// Writers: the command's answer to the page.
std::string decrypted_credentials_api_to_json(const DecryptedCredentialsApi& reply);
// For a uid of "a" and a message of "b" the text is {"uid":"a","message":"b"}.
std::string decrypted_add_credentials_api_to_json(const DecryptedAddCredentialsApi& reply);
std::string decrypted_edit_delete_credentials_api_to_json(
    const DecryptedEditDeleteCredentialsApi& reply);
std::string decrypted_share_details_credentials_api_to_json(
    const DecryptedShareDetailsCredentialsApi& reply);
std::string decrypted_temp_save_credentials_api_to_json(
    const DecryptedTempSaveCredentialsApi& reply);
std::string decrypted_share_save_credentials_user_api_to_json(
    const DecryptedShareSaveCredentialsUserApi& reply);
std::string decrypted_share_details_credentials_user_api_to_json(
    const DecryptedShareDetailsCredentialsUserApi& reply);
std::string decrypted_get_directory_api_to_json(const DecryptedGetDirectoryApi& reply);
std::string decrypted_save_directory_api_to_json(const DecryptedSaveDirectoryApi& reply);

// Readers of the opened reply payload (failures end with the position).
// forms::read_text<T>(text) does the same for any of these records.
Result<DecryptedCredentialsApi, std::string> decrypted_credentials_api_from_json(
    std::string_view text);
// The text must be the whole JSON value; anything but white space after it is an error.
Result<DecryptedAddCredentialsApi, std::string> decrypted_add_credentials_api_from_json(
    std::string_view text);
Result<DecryptedEditDeleteCredentialsApi, std::string>
decrypted_edit_delete_credentials_api_from_json(std::string_view text);
Result<DecryptedShareDetailsCredentialsApi, std::string>
decrypted_share_details_credentials_api_from_json(std::string_view text);
Result<DecryptedTempSaveCredentialsApi, std::string> decrypted_temp_save_credentials_api_from_json(
    std::string_view text);
Result<DecryptedShareSaveCredentialsUserApi, std::string>
decrypted_share_save_credentials_user_api_from_json(std::string_view text);
Result<DecryptedShareDetailsCredentialsUserApi, std::string>
decrypted_share_details_credentials_user_api_from_json(std::string_view text);
Result<DecryptedGetDirectoryApi, std::string> decrypted_get_directory_api_from_json(
    std::string_view text);
Result<DecryptedSaveDirectoryApi, std::string> decrypted_save_directory_api_from_json(
    std::string_view text);

}  // namespace vx

namespace vx::forms {

// The specializations stand in the header, after the structs, because the member pointers need
// complete types and each specialization must be seen before code that would use the primary
// template.
template <>
struct RecordTraits<ApiCredentialsStructure> {
  static constexpr std::string_view name = "ApiCredentialsStructure";
  // Each string is the exact JSON key and each pointer supplies the member's type, from which the
  // matching codec is chosen. The entries follow the struct's order so that the written text does
  // too.
  static constexpr auto fields = std::make_tuple(
      field("uid", &ApiCredentialsStructure::uid),
      field("credentials", &ApiCredentialsStructure::credentials),
      field("credentialsharedcount", &ApiCredentialsStructure::credentialsharedcount));
};

template <>
struct RecordTraits<ApiSharedDetailCredstructure> {
  using R = ApiSharedDetailCredstructure;
  static constexpr std::string_view name = "ApiSharedDetailCredstructure";
  // Most of these members are strings, so pairing a key with the wrong one, such as "shareddate"
  // with expiredate, would compile and silently swap data.
  static constexpr auto fields =
      std::make_tuple(field("uid", &R::uid), field("credentialuid", &R::credentialuid),
                      field("sharedtype", &R::sharedtype), field("shareddate", &R::shareddate),
                      field("expiredate", &R::expiredate), field("temp", &R::temp),
                      field("sharedusermobileno", &R::sharedusermobileno));
};

template <>
struct RecordTraits<ApiTempSharedDetailstructure> {
  using R = ApiTempSharedDetailstructure;
  static constexpr std::string_view name = "ApiTempSharedDetailstructure";
  static constexpr auto fields = std::make_tuple(
      field("credentialuid", &R::credentialuid), field("sharedtype", &R::sharedtype),
      field("shareddate", &R::shareddate), field("sharedusermobileno", &R::sharedusermobileno));
};

// Both this list and the one for ApiSharedDetailCredstructure have seven entries, but in a
// different order: expiredate is sixth here and fifth there.
template <>
struct RecordTraits<ApiSharedDetailCredUserstructure> {
  using R = ApiSharedDetailCredUserstructure;
  static constexpr std::string_view name = "ApiSharedDetailCredUserstructure";
  static constexpr auto fields =
      std::make_tuple(field("uid", &R::uid), field("credentialuid", &R::credentialuid),
                      field("sharedtype", &R::sharedtype), field("shareddate", &R::shareddate),
                      field("ownermobileno", &R::ownermobileno),
                      field("expiredate", &R::expiredate), field("credentials", &R::credentials));
};

template <>
struct RecordTraits<DecryptedCredentialsApi> {
  using R = DecryptedCredentialsApi;
  static constexpr std::string_view name = "DecryptedCredentialsApi";
  // The "credentials" entry is a vector of ApiCredentialsStructure, so its elements go through the
  // traits of that type.
  static constexpr auto fields =
      std::make_tuple(field("hascredentials", &R::hascredentials), field("message", &R::message),
                      field("credentials", &R::credentials));
};

template <>
struct RecordTraits<DecryptedAddCredentialsApi> {
  using R = DecryptedAddCredentialsApi;
  static constexpr std::string_view name = "DecryptedAddCredentialsApi";
  static constexpr auto fields =
      std::make_tuple(field("uid", &R::uid), field("message", &R::message));
};

template <>
struct RecordTraits<DecryptedEditDeleteCredentialsApi> {
  using R = DecryptedEditDeleteCredentialsApi;
  static constexpr std::string_view name = "DecryptedEditDeleteCredentialsApi";
  static constexpr auto fields =
      std::make_tuple(field("status", &R::status), field("message", &R::message));
};

template <>
struct RecordTraits<DecryptedShareDetailsCredentialsApi> {
  using R = DecryptedShareDetailsCredentialsApi;
  static constexpr std::string_view name = "DecryptedShareDetailsCredentialsApi";
  static constexpr auto fields =
      std::make_tuple(field("share", &R::share), field("message", &R::message),
                      field("sharedetails", &R::sharedetails));
};

template <>
struct RecordTraits<DecryptedTempSaveCredentialsApi> {
  using R = DecryptedTempSaveCredentialsApi;
  static constexpr std::string_view name = "DecryptedTempSaveCredentialsApi";
  // The "unregistereduser" entry needs no traits of its own because its elements are plain
  // strings.
  static constexpr auto fields = std::make_tuple(
      field("share", &R::share), field("message", &R::message),
      field("unregistereduser", &R::unregistereduser), field("sharedetails", &R::sharedetails));
};

template <>
struct RecordTraits<DecryptedShareSaveCredentialsUserApi> {
  using R = DecryptedShareSaveCredentialsUserApi;
  static constexpr std::string_view name = "DecryptedShareSaveCredentialsUserApi";
  // The "records" entry nests a record directly, which yields a JSON object under that key.
  static constexpr auto fields = std::make_tuple(
      field("share", &R::share), field("message", &R::message), field("records", &R::records));
};

template <>
struct RecordTraits<DecryptedShareDetailsCredentialsUserApi> {
  using R = DecryptedShareDetailsCredentialsUserApi;
  static constexpr std::string_view name = "DecryptedShareDetailsCredentialsUserApi";
  static constexpr auto fields =
      std::make_tuple(field("share", &R::share), field("message", &R::message),
                      field("temprecords", &R::temprecords), field("saverecords", &R::saverecords));
};

template <>
struct RecordTraits<DecryptedGetDirectoryApi> {
  using R = DecryptedGetDirectoryApi;
  static constexpr std::string_view name = "DecryptedGetDirectoryApi";
  static constexpr auto fields =
      std::make_tuple(field("message", &R::message), field("records", &R::records));
};

template <>
struct RecordTraits<DecryptedSaveDirectoryApi> {
  using R = DecryptedSaveDirectoryApi;
  static constexpr std::string_view name = "DecryptedSaveDirectoryApi";
  // Keeps the struct's order, message first; sorting it like the other share replies would change
  // the output.
  static constexpr auto fields =
      std::make_tuple(field("message", &R::message), field("share", &R::share));
};

}  // namespace vx::forms
