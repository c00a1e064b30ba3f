#pragma once
// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret.
#include <memory>
#include <string>

#include "platform/secret_store/secret_store.hpp"

namespace vx::secret_store {

// Items carry our own schema "com.kastorvin.vormilex.Secret" with the
// attributes "folder" (the installation's data folder) and "name". Every
// call fails with an error when no Secret Service answers on the session bus.
std::shared_ptr<SecretStore> make_libsecret_store(std::string installation_folder);

}  // namespace vx::secret_store
