#pragma once
// The bodies of the eleven device commands of the pages, with typed
// arguments, and the link's part in start-up, login and logout.
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors/app_error.hpp"
#include "base/runtime/runtime.hpp"
#include "records/structs/app_state.hpp"
#include "records/structs/backend.hpp"

namespace vx::bluetooth {

// "Connection in progress..."
std::string connecttodevice();
// "disconnection in progress..."
std::string disconnectthedevice();
// {"blefirstmsg":…,"device_name":…,"is_connected":…} as text.
std::string isbleconnected();

nlohmann::json passviewauthcommand();
nlohmann::json startenrollprocess(std::string fingertoenroll);
nlohmann::json deletefingerauthcommand(SingleFingerPrint fingertodelete);
nlohmann::json resetdeleteprocess();

// The login hook of resetauthprocess: the pending command ends.
Task<void> reset_command_purpose();

// Start-up: makes the BLE manager and looks for an adapter (BLE stays off,
// with one record, when there is none).
Task<void> start_ble();
// Logout ends the login: the registered key is forgotten and the accepted
// key let go; the program binds it into the logout's environment.
void forget_fingerprint_key();

}  // namespace vx::bluetooth
