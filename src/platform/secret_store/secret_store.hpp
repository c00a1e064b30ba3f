#pragma once
// Small named secrets kept outside the databases: the OS secret store
// (Secret Service on Linux) or a private key file when no such service
// answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/errors/app_error.hpp"

namespace vx::secret_store {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret stored under name, none when there is none; an error when the
  // store cannot be reached.
  virtual AppResult<std::optional<std::string>> lookup(const std::string& name) = 0;
  // Stores or replaces the secret under name.
  virtual AppResult<Unit> store(const std::string& name, const std::string& secret) = 0;
  // Short name of the kind of store, for log records.
  virtual std::string_view kind() const = 0;
};

}  // namespace vx::secret_store
