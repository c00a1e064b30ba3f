#pragma once
// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret.
#include <chrono>
#include <memory>
#include <string>

#include "platform/secret_store/secret_store.hpp"

namespace vx::secret_store {

// How long each call waits for the Secret Service: VORMILEX_SECRET_SERVICE_WAIT_S,
// 10 s by default.
std::chrono::milliseconds secret_service_wait();

// Items carry our own schema "com.kastorvin.vormilex.Secret" with the
// attributes "folder" (the installation's data folder) and "name". Every
// call fails with an error when no Secret Service answers on the session bus
// within reply_wait (one that is there but never replies included), except
// unlock_and_read, which waits for the person as long as they take.
std::shared_ptr<SecretStore> make_libsecret_store(
    std::string installation_folder, std::chrono::milliseconds reply_wait = secret_service_wait());

}  // namespace vx::secret_store
