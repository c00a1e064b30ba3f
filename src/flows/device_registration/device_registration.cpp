/*
 * Registers the user's key with the back end, looks it up again, and reads or changes its
 * fingerprint records. regbledevice and getbledevice run the same path: take the session token,
 * call the back end, rewrite the Ble table, then set the cached REGISTERED_DEVICE. The three
 * fingerprint commands only build a request and leave the token check, the call and the reply
 * check to fingerprint_call; they store nothing locally. A token equal to session::kUnknown stops
 * a command before anything is sent.
 */
#include "flows/device_registration/device_registration.hpp"

#include "channel/allinonehandling.hpp"
#include "channel/api_urls.hpp"
#include "flows/device_registration/registered_device.hpp"
#include "flows/device_registration/registration_log_file.hpp"
#include "logger/log_record.hpp"
#include "records/structs/app_state.hpp"
#include "session/session_state.hpp"
#include "storage/db_crud/db_crud.hpp"

namespace vx::bluetooth_processing {
namespace {

constexpr const char* kNoToken = "token not found error";
// These two texts name getbledevice, but regbledevice can answer them as well, because both
// commands store through rewrite_ble_table.
constexpr const char* kClearError = "getbledevice clear_all_bles error";
constexpr const char* kCreateError = "getbledevice create_ble error";

// The Ble table after a reply: one row with the id, or none. One statement or
// one transaction, so a failure keeps the old row.
Task<Result<Unit, ApiError>> rewrite_ble_table(const std::string& mobileno,
                                               const std::optional<std::string>& bleid) {
  if (!bleid) {
    auto cleared = co_await db_crud::clear_all_bles();
    if (!cleared) {
      // The log record carries the storage error's own text, while the caller gets only the fixed
      // one.
      log_record(kClearError, LogLevel::Error, error_object(cleared.error().display()),
                 kRegistrationLogFile);
      co_return err(ApiError::internal(kClearError));
    }
    co_return Unit{};
  }
  auto row = co_await db_crud::replace_ble(mobileno, *bleid);
  if (!row) {
    log_record(kCreateError, LogLevel::Error, error_object(row.error().display()),
               kRegistrationLogFile);
    co_return err(ApiError::internal(kCreateError));
  }
  co_return Unit{};
}

// What differs between the three fingerprint commands apart from the request. The url is held by
// value, so it stays valid while the coroutine is suspended.
struct FingerprintMember {
  const char* name;  // in its error texts
  std::string url;
};

// Common path of the fingerprint commands. The errors made here begin with member.name, so the
// pages can tell which command failed; an error from the channel is passed on as it came.
Task<Result<DecryptedGetFingerprintApi, ApiError>> fingerprint_call(RegistrationEnv env,
                                                                    FingerprintMember member,
                                                                    nlohmann::json request) {
  const std::string token = session::user_token();
  if (token == session::kUnknown) {
    nlohmann::json event = {{"type", "logout"}, {"data", {{"message", "token not found"}}}};
    // Calling an empty std::function throws, so an unset hook is skipped; the error below is
    // answered either way.
    if (env.send_to_frontend) env.send_to_frontend("generalevent", event.dump());
    co_return err(ApiError::internal(std::string(member.name) + " token not found error"));
  }
  std::string url = member.url;
  std::string body = request.dump();
  auto reply =
      co_await allinonehandling<DecryptedGetFingerprintApi>(std::move(url), std::move(body), token);
  if (!reply) co_return err(std::move(reply).error());
  // The texts are checked only when fingerprint is set and a list is present. The parsed values
  // are not kept, since the reply goes back as it came. One unreadable text fails the whole
  // command: with three texts and a bad second one, the third is not looked at.
  if (reply->fingerprint && reply->fingerprints) {
    for (const auto& text : *reply->fingerprints) {
      if (!single_finger_print_from_text(text)) {
        co_return err(
            ApiError::internal(std::string(member.name) + " Failed to parse fingerprints"));
      }
    }
  }
  co_return std::move(*reply);
}

}  // namespace

Task<Result<DecryptedGetBleDeviceApi, ApiError>> regbledevice(std::string mobileno,
                                                              std::string deviceid,
                                                              std::string devicename) {
  log_record("api_db_processing::bluetooth_processing::regbledevice called", LogLevel::Info,
             kRegistrationLogFile);
  // Read before the token and before the call, so a logout from here on shows in the later
  // comparison: 4 here and 5 after the reply means the reply is dropped.
  const std::uint64_t epoch = registration_epoch();
  const std::string token = session::user_token();
  // This command takes no RegistrationEnv, so a missing token is answered as an error without any
  // logout event.
  if (token == session::kUnknown) co_return err(ApiError::internal(kNoToken));
  nlohmann::json request = {
      {"deviceid", deviceid}, {"devicename", devicename}, {"mobileno", mobileno}};
  std::string url = API_URLS->regbledevice;
  std::string body = request.dump();
  auto reply =
      co_await allinonehandling<DecryptedGetBleDeviceApi>(std::move(url), std::move(body), token);
  if (!reply) co_return err(std::move(reply).error());
  log_record("regbledevice api_response", LogLevel::Info,
             nlohmann::json{{"api_response", decrypted_get_ble_device_api_to_value(*reply)}},
             kRegistrationLogFile);
  // For a registration, a reply without device is a failure and the stored row stays. getbledevice
  // takes the same reply as a valid answer and clears the row.
  if (!reply->device) {
    log_record("regbledevice device registration error", LogLevel::Error,
               nlohmann::json{{"response", decrypted_get_ble_device_api_to_value(*reply)}},
               kRegistrationLogFile);
    co_return err(ApiError::internal("regbledevice failed to register error"));
  }
  // A logout while the call was out ended this login: nothing is stored.
  if (registration_epoch() != epoch || session::user_token() != token) {
    // One difference is enough. The count catches a logout followed by a new login even if the
    // token text were equal; the token catches a change that did not pass through
    // forget_registered_device.
    log_record("regbledevice reply dropped: the login ended", LogLevel::Warning,
               kRegistrationLogFile);
    co_return err(ApiError::internal("regbledevice login ended"));
  }
  // Holds a value even when the id is an empty text, so rewrite_ble_table takes its replace branch
  // here, not the clearing one.
  const std::optional<std::string> bleid = reply->bledeviceid;
  auto stored = co_await rewrite_ble_table(mobileno, bleid);
  // The table is written before the cache, so a storage failure leaves REGISTERED_DEVICE as it
  // was.
  if (!stored) co_return err(std::move(stored).error());
  set_registered_device(DeviceRecord{reply->bledeviceid, reply->bledeviceid});
  co_return std::move(*reply);
}

Task<Result<DecryptedGetBleDeviceApi, ApiError>> getbledevice(RegistrationEnv env,
                                                              std::string mobileno) {
  log_record("api_db_processing::bluetooth_processing::getbledevice called", LogLevel::Info,
             kRegistrationLogFile);
  const std::string token = session::user_token();
  if (token == session::kUnknown) {
    // The hook may be unset; the command then only answers the error.
    if (env.logout_no_token) env.logout_no_token();
    co_return err(ApiError::internal(kNoToken));
  }
  nlohmann::json request = {{"mobileno", mobileno}};
  std::string url = API_URLS->getbledevice;
  std::string body = request.dump();
  auto reply =
      co_await allinonehandling<DecryptedGetBleDeviceApi>(std::move(url), std::move(body), token);
  if (!reply) co_return err(std::move(reply).error());
  // No registered key on the back end leaves no row here either.
  std::optional<std::string> bleid;
  if (reply->device) bleid = reply->bledeviceid;
  auto stored = co_await rewrite_ble_table(mobileno, bleid);
  if (!stored) co_return err(std::move(stored).error());
  if (bleid) {
    set_registered_device(DeviceRecord{*bleid, *bleid});
  } else {
    // Empties the record but leaves the epoch alone. forget_registered_device would also raise the
    // count and make a registration in flight drop its reply.
    set_registered_device(std::nullopt);
  }
  co_return std::move(*reply);
}

Task<Result<DecryptedGetFingerprintApi, ApiError>> getuserfingerprint(RegistrationEnv env,
                                                                      std::string mobileno,
                                                                      std::string deviceid) {
  nlohmann::json request = {{"deviceid", deviceid}, {"mobileno", mobileno}};
  // The name is part of the text the pages see, for example "getUserFingerprint token not found
  // error", so its spelling matters.
  FingerprintMember member{"getUserFingerprint", API_URLS->getfingerprint};
  auto reply = co_await fingerprint_call(std::move(env), std::move(member), std::move(request));
  co_return reply;
}

Task<Result<DecryptedGetFingerprintApi, ApiError>> adduserfingerprint(
    RegistrationEnv env, std::string mobileno, std::string deviceid,
    std::string fingerprintslotname, std::string fingerprintid) {
  // The argument names differ from the keys: fingerprintid goes out as deviceFingerprintId and
  // fingerprintslotname as fingerprintSlot.
  nlohmann::json request = {{"deviceFingerprintId", fingerprintid},
                            {"deviceid", deviceid},
                            {"fingerprintSlot", fingerprintslotname},
                            {"mobileno", mobileno}};
  FingerprintMember member{"adduserfingerprint", API_URLS->addfingerprint};
  auto reply = co_await fingerprint_call(std::move(env), std::move(member), std::move(request));
  co_return reply;
}

Task<Result<DecryptedGetFingerprintApi, ApiError>> deleteuserfingerprint(
    RegistrationEnv env, std::string mobileno, std::string deviceid,
    std::string fingerprintslotid) {
  // A finger is deleted by fingerprintSlotId, whereas adduserfingerprint sends fingerprintSlot;
  // the two keys are not interchangeable.
  nlohmann::json request = {
      {"deviceid", deviceid}, {"fingerprintSlotId", fingerprintslotid}, {"mobileno", mobileno}};
  FingerprintMember member{"deleteuserfingerprint", API_URLS->delfingerprint};
  auto reply = co_await fingerprint_call(std::move(env), std::move(member), std::move(request));
  co_return reply;
}

}  // namespace vx::bluetooth_processing
