/*
 * Defines the typed records that a request's JSON data is turned into, with the functions that
 * read them. A record has three parts that must stay in step: the struct, its *_from_value
 * function and a RecordTraits specialization that pairs JSON keys with members. The functions
 * differ only in their result type; the traits behind that type decide which keys are read.
 */
#pragma once

// The data of the pages' database requests, one record per (model, purpose)
// that reads its `data` member. Read only, from the in-memory value; failure
// texts carry no position.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/result.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx {

// A plain aggregate with several strings in a row: reordering the members would still compile but
// shift the values of any positional brace initialization.
struct PassData {
  std::string uid;
  std::string name;
  std::string url;
  bool onlyble = false;
  std::string data;
  std::string passtype;
  // Text, not a number or a duration; code that needs one must convert it.
  std::string passperiod;
  bool operator==(const PassData&) const = default;
};

struct AppDataData {
  std::string mobileno;
  // An optional keeps "not set" apart from an empty string, and the defaulted comparison respects
  // that: nullopt and "" are unequal.
  std::optional<std::string> salt;
  // The flags start as false, so a default-constructed record has defined values to copy and
  // compare.
  bool isotpsent = false;
  bool isotpverified = false;
  bool isnewuser = false;
  bool isshowwelcome = false;
  std::optional<std::string> token;
  std::optional<std::string> pass;
  bool operator==(const AppDataData&) const = default;
};

struct DirectoryData {
  std::string dataid;
  std::string mobileno;
  std::string name;
  std::string email;
  bool operator==(const DirectoryData&) const = default;
};

struct BleData {
  std::string mobileno;
  std::string bleid;
  bool operator==(const BleData&) const = default;
};

// Both times are optional strings, where LogMessage holds a LocalDateTime, so the type itself does
// not rule out a malformed time.
struct AuthSettingsData {
  std::optional<std::string> mkey_auth_timestamp;
  std::optional<std::string> ble_auth_timestamp;
  bool operator==(const AuthSettingsData&) const = default;
};

struct EncryptionKeyData {
  std::string key;
  bool operator==(const EncryptionKeyData&) const = default;
};

struct PlatformIdData {
  std::string platformid;
  bool operator==(const PlatformIdData&) const = default;
};

// A type of its own, although it holds one string just like PassDataUrl: the type selects the
// traits and so the JSON key, and a uid record cannot be passed where a url record is expected.
struct PassDataUid {
  std::string uid;
  bool operator==(const PassDataUid&) const = default;
};

struct PassDataUrl {
  std::string url;
  bool operator==(const PassDataUrl&) const = default;
};

struct PassSearch {
  std::string text;
  bool operator==(const PassSearch&) const = default;
};

// Holds mobileno alone, so reading it does not involve the flags and optional texts of
// AppDataData.
struct AppDataDataMobile {
  std::string mobileno;
  bool operator==(const AppDataDataMobile&) const = default;
};

// The argument is taken by value: std::move hands the JSON tree over, while passing an lvalue
// copies it and leaves the caller's value unchanged.
Result<PassData, std::string> pass_data_from_value(nlohmann::json value);
Result<std::vector<PassData>, std::string> pass_data_list_from_value(nlohmann::json value);
Result<AppDataData, std::string> app_data_data_from_value(nlohmann::json value);
Result<DirectoryData, std::string> directory_data_from_value(nlohmann::json value);
Result<BleData, std::string> ble_data_from_value(nlohmann::json value);
Result<EncryptionKeyData, std::string> encryption_key_data_from_value(nlohmann::json value);
Result<PlatformIdData, std::string> platform_id_data_from_value(nlohmann::json value);
Result<AuthSettingsData, std::string> auth_settings_data_from_value(nlohmann::json value);
Result<AppDataDataMobile, std::string> app_data_data_mobile_from_value(nlohmann::json value);
Result<PassDataUid, std::string> pass_data_uid_from_value(nlohmann::json value);
Result<PassDataUrl, std::string> pass_data_url_from_value(nlohmann::json value);
Result<PassSearch, std::string> pass_search_from_value(nlohmann::json value);

}  // namespace vx

namespace vx::forms {

// The specializations follow the structs because the member pointers need them declared, and must
// be visible before the reader is instantiated for a record.
template <>
struct RecordTraits<PassData> {
  static constexpr std::string_view name = "PassData";
  // Key and member are paired by hand: renaming a member leaves the JSON key as it was, and a new
  // member needs an entry here to be read.
  static constexpr auto fields = std::make_tuple(
      field("uid", &PassData::uid), field("name", &PassData::name), field("url", &PassData::url),
      field("onlyble", &PassData::onlyble), field("data", &PassData::data),
      field("passtype", &PassData::passtype), field("passperiod", &PassData::passperiod));
};

template <>
struct RecordTraits<AppDataData> {
  static constexpr std::string_view name = "AppDataData";
  // Each member pointer carries its member's type, so strings, flags and optionals are listed in
  // the same way.
  static constexpr auto fields =
      std::make_tuple(field("mobileno", &AppDataData::mobileno), field("salt", &AppDataData::salt),
                      field("isotpsent", &AppDataData::isotpsent),
                      field("isotpverified", &AppDataData::isotpverified),
                      field("isnewuser", &AppDataData::isnewuser),
                      field("isshowwelcome", &AppDataData::isshowwelcome),
                      field("token", &AppDataData::token), field("pass", &AppDataData::pass));
};

template <>
struct RecordTraits<DirectoryData> {
  static constexpr std::string_view name = "DirectoryData";
  static constexpr auto fields = std::make_tuple(
      field("dataid", &DirectoryData::dataid), field("mobileno", &DirectoryData::mobileno),
      field("name", &DirectoryData::name), field("email", &DirectoryData::email));
};

template <>
struct RecordTraits<BleData> {
  static constexpr std::string_view name = "BleData";
  static constexpr auto fields =
      std::make_tuple(field("mobileno", &BleData::mobileno), field("bleid", &BleData::bleid));
};

template <>
struct RecordTraits<AuthSettingsData> {
  static constexpr std::string_view name = "AuthSettingsData";
  static constexpr auto fields =
      std::make_tuple(field("mkey_auth_timestamp", &AuthSettingsData::mkey_auth_timestamp),
                      field("ble_auth_timestamp", &AuthSettingsData::ble_auth_timestamp));
};

template <>
struct RecordTraits<EncryptionKeyData> {
  static constexpr std::string_view name = "EncryptionKeyData";
  static constexpr auto fields = std::make_tuple(field("key", &EncryptionKeyData::key));
};

template <>
struct RecordTraits<PlatformIdData> {
  static constexpr std::string_view name = "PlatformIdData";
  static constexpr auto fields = std::make_tuple(field("platformid", &PlatformIdData::platformid));
};

template <>
struct RecordTraits<PassDataUid> {
  static constexpr std::string_view name = "PassDataUid";
  static constexpr auto fields = std::make_tuple(field("uid", &PassDataUid::uid));
};

template <>
struct RecordTraits<PassDataUrl> {
  static constexpr std::string_view name = "PassDataUrl";
  static constexpr auto fields = std::make_tuple(field("url", &PassDataUrl::url));
};

template <>
struct RecordTraits<PassSearch> {
  static constexpr std::string_view name = "PassSearch";
  static constexpr auto fields = std::make_tuple(field("text", &PassSearch::text));
};

template <>
struct RecordTraits<AppDataDataMobile> {
  static constexpr std::string_view name = "AppDataDataMobile";
  // The key is spelled again here, as in the tables of AppDataData, DirectoryData and BleData;
  // renaming it means changing each table.
  static constexpr auto fields = std::make_tuple(field("mobileno", &AppDataDataMobile::mobileno));
};

}  // namespace vx::forms
