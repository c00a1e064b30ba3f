/*
 * Resolves a null services pointer to one shared, empty set of services.
 */
#include "commands/command_services.hpp"

namespace vx::commands {

const CommandServices& services_of(const std::shared_ptr<const CommandServices>& services) {
  static const CommandServices none;
  return services ? *services : none;
}

}  // namespace vx::commands
