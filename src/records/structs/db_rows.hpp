#pragma once

// Rows of the main database, one record per table.

#include <cstdint>
#include <optional>
#include <string>

namespace vx {

// The fingerprint device registered for an account.
struct Ble {
  std::int32_t id = 0;
  std::string mobileno;
  bool isble = false;
  std::string bleid;

  bool operator==(const Ble&) const = default;
};

// One entry of the credential mirror.
struct Pass {
  std::int32_t id = 0;
  std::string uid;
  std::string name;
  std::string url;
  bool onlyble = false;
  std::string data;
  std::string passtype;
  std::string passperiod;

  bool operator==(const Pass&) const = default;
};

// One shared credential; the same columns as Pass.
struct SharedPass {
  std::int32_t id = 0;
  std::string uid;
  std::string name;
  std::string url;
  bool onlyble = false;
  std::string data;
  std::string passtype;
  std::string passperiod;

  bool operator==(const SharedPass&) const = default;
};

// The application data of the account.
struct AppData {
  std::int32_t id = 0;
  std::string mobileno;
  std::optional<std::string> salt;
  bool isotpsent = false;
  bool isotpverified = false;
  bool isnewuser = false;
  bool isshowwelcome = false;
  std::optional<std::string> token;
  std::optional<std::string> pass;

  bool operator==(const AppData&) const = default;
};

// One entry of the user directory.
struct Directory {
  std::int32_t id = 0;
  std::string dataid;
  std::string mobileno;
  std::string name;
  std::string email;

  bool operator==(const Directory&) const = default;
};

// The platform id of this installation.
struct PlatformId {
  std::int32_t id = 0;
  std::string platform_id;

  bool operator==(const PlatformId&) const = default;
};

// The stored channel key.
struct EncryptionKeys {
  std::int32_t id = 0;
  std::string key;

  bool operator==(const EncryptionKeys&) const = default;
};

// Times of the last successful PIN and fingerprint authentications.
struct AuthSettings {
  std::optional<std::string> mkey_auth_timestamp;
  std::optional<std::string> ble_auth_timestamp;

  bool operator==(const AuthSettings&) const = default;
};

// The application settings (one row of the settings table).
struct AppSettings {
  std::int32_t id = 0;
  bool systemstart = false;
  bool autodeviceconnect = false;
  std::int32_t maxauthtime = 0;
  bool main_window_hidden = false;
  bool utility_window_hidden = false;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace vx
