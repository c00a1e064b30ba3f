/*
 * Keeps secrets in a mutex-guarded map from name to text. The concrete class stays private to this
 * source, and callers get it only as a shared pointer to the interface.
 */
#include "support/doubles/memory_secret_store.hpp"

#include <map>
#include <mutex>

namespace vx::secret_store {
namespace {

class MemoryStore final : public SecretStore {
 public:
  AppResult<std::optional<std::string>> lookup(const std::string& name) override {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find(name);
    // An unknown name is a success without a value, so it differs from a stored empty secret.
    if (it == secrets_.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  AppResult<Unit> store(const std::string& name, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    // Storing under an existing name replaces the old secret.
    secrets_[name] = secret;
    return Unit{};
  }
  std::string_view kind() const override { return "memory"; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace

std::shared_ptr<SecretStore> make_memory_store() { return std::make_shared<MemoryStore>(); }

}  // namespace vx::secret_store
