#pragma once
// Small named secrets kept outside the databases: the OS secret store
// (Secret Service on Linux) or a private key file when no such service
// answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/app_error.hpp"

namespace vx::secret_store {

// What a store says about one secret when asked without any prompt.
struct Finding {
  // Unreadable: the store holds the secret but did not hand it over.
  enum class Standing { Readable, Locked, Unreadable, Absent };
  Standing standing = Standing::Absent;
  std::string secret;  // Readable
  std::string why_unreadable;
  // Absent: whether a new secret can be stored without asking the person,
  // and why not.
  bool can_store = true;
  std::string why_not;
};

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

  // Where the secret stands, never asking the person anything; an error when
  // the store does not answer. A store without locks answers from lookup.
  virtual AppResult<Finding> find(const std::string& name) {
    auto found = lookup(name);
    if (!found) return err(std::move(found).error());
    Finding finding;
    if (*found) {
      finding.standing = Finding::Standing::Readable;
      finding.secret = std::move(**found);
    }
    return finding;
  }

  // A locked secret: asks the person to unlock its store and waits for as
  // long as they take; an error when they refuse or it cannot be read.
  virtual AppResult<std::string> unlock_and_read(const std::string& name) {
    auto found = lookup(name);
    if (!found) return err(std::move(found).error());
    if (!*found)
      return err(AppError::internal("secret " + name + " is not in the " + std::string(kind())));
    return std::move(**found);
  }
};

}  // namespace vx::secret_store
