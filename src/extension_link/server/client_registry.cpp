/*
 * Keeps the map of connected clients behind one mutex, which each method takes for itself.
 * Sessions are handed out as shared pointers, so one returned by find or snapshot stays alive
 * after its entry is removed.
 */
#include "extension_link/server/client_registry.hpp"

namespace vx::extension_link {

void ClientRegistry::insert(const std::string& id, std::shared_ptr<ExtensionSession> session) {
  std::shared_ptr<ExtensionSession> replaced;
  {
    std::lock_guard lock(mutex_);
    // A new id creates an empty slot, so replaced stays null and nothing is shut down.
    auto& slot = clients_[id];
    replaced = std::move(slot);
    slot = std::move(session);
  }
  // The older connection under this id is no send target any more.
  if (replaced) replaced->shutdown();
}

std::shared_ptr<ExtensionSession> ClientRegistry::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second;
}

std::shared_ptr<ExtensionSession> ClientRegistry::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(id);
  if (it == clients_.end()) return nullptr;
  auto session = std::move(it->second);
  clients_.erase(it);
  return session;
}

// A connection that ends after another took over its id must not remove the newer entry, hence the
// pointer comparison under the same lock as the erase.
bool ClientRegistry::remove_if_same(const std::string& id, const ExtensionSession* session) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(id);
  if (it == clients_.end() || it->second.get() != session) return false;
  clients_.erase(it);
  return true;
}

std::vector<ClientRegistry::Entry> ClientRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return {clients_.begin(), clients_.end()};
}

std::size_t ClientRegistry::size() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

}  // namespace vx::extension_link
