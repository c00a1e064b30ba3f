#pragma once
// Secrets in private files (mode 0600, folder 0700), for sessions without a
// Secret Service. One file per secret name: <folder>/<name>.key.
#include <filesystem>
#include <memory>

#include "platform/secret_store/secret_store.hpp"

namespace vx::secret_store {

std::shared_ptr<SecretStore> make_key_file_store(std::filesystem::path folder);

}  // namespace vx::secret_store
