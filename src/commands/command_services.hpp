#pragma once
// What the page commands call beyond their own layer: the database-side
// logout, the log writer, the settings row, and the environments of the flows
// they run. The composition root binds the program's (program/wiring.cpp); a
// test builds its own.
#include <functional>
#include <optional>

#include "autofill/extension_sender.hpp"
#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "flows/device_registration/device_registration.hpp"
#include "flows/login/login_env.hpp"
#include "key_link/key_link.hpp"
#include "logger/log_message_record.hpp"
#include "records/structs/db_rows.hpp"
#include "session/app_handle.hpp"

namespace vx::commands {

struct CommandServices {
  // The database-side logout; notify_pages: the pages are told it happened.
  std::function<Task<void>(AppHandle, bool notify_pages)> logout;
  // Writes one of the pages' log records.
  std::function<Task<void>(LogMessage)> log_write;
  // The settings row, read, or made with its defaults when there is none.
  std::function<Task<AppResult<std::optional<AppSettings>>>()> read_app_settings;
  std::function<Task<AppResult<AppSettings>>()> create_app_settings;
  // Handed to the login, credential and directory flows.
  login::LoginEnv login;
  // Handed to the key registration and finger record flows.
  bluetooth_processing::RegistrationEnv registration;
  // The fingerprint key link the device commands call.
  std::shared_ptr<bluetooth::KeyLink> key_link;
  // The extension link's sender; null while the link has no port.
  std::function<std::shared_ptr<autofill::ExtensionSender>()> extension_server;
};

// The call's services; an empty set when the call carries none (a body run
// alone in a test), so every entry is then skipped or empty.
const CommandServices& services_of(const std::shared_ptr<const CommandServices>& services);

}  // namespace vx::commands
