#pragma once
// A secret store that keeps its secrets in this process only.
#include <memory>

#include "platform/secret_store/secret_store.hpp"

namespace vx::secret_store {

std::shared_ptr<SecretStore> make_memory_store();

}  // namespace vx::secret_store
