#pragma once
// The registry of connected extension clients: client id -> its connection.
// The lock is held only to look up or change the map, never across a send,
// so a client that is slow to read delays only its own frames.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extension_link/server/extension_session.hpp"

namespace vx::extension_link {

class ClientRegistry {
 public:
  using Entry = std::pair<std::string, std::shared_ptr<ExtensionSession>>;

  // Replaces an entry under the same id (ids are drawn, not checked).
  void insert(const std::string& id, std::shared_ptr<ExtensionSession> session);
  std::shared_ptr<ExtensionSession> find(const std::string& id) const;
  // The removed connection, if the id was registered.
  std::shared_ptr<ExtensionSession> remove(const std::string& id);
  // Removes the entry only while it is still that connection's.
  bool remove_if_same(const std::string& id, const ExtensionSession* session);
  std::vector<Entry> snapshot() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<ExtensionSession>> clients_;
};

}  // namespace vx::extension_link
