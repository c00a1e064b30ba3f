/*
 * Calls the notifier only if one is set, since an empty std::function throws.
 */
#include "commands/general/notification_command.hpp"

namespace vx::commands {

nlohmann::json senddesktopnotificationfrontrequest(std::string msg, const DesktopNotifier& notify) {
  if (notify) notify(std::move(msg));
  return nullptr;
}

}  // namespace vx::commands
