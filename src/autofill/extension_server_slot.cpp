/*
 * Keeps the server pointer in function-local statics, built on first use, with one mutex around
 * each read and write. Readers get their own shared_ptr copy, which stays valid after the slot is
 * replaced.
 */
#include "autofill/extension_server_slot.hpp"

#include <mutex>

namespace vx::autofill {
namespace {

std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<ExtensionSender>& slot() {
  static std::shared_ptr<ExtensionSender> s;
  return s;
}

}  // namespace

void set_extension_server(std::shared_ptr<ExtensionSender> server) {
  std::lock_guard lock(slot_mutex());
  slot() = std::move(server);
}

std::shared_ptr<ExtensionSender> current_extension_server() {
  std::lock_guard lock(slot_mutex());
  return slot();
}

}  // namespace vx::autofill
