#pragma once
// senddesktopnotificationfrontrequest: a desktop notification with the page's text.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vx::commands {

// Shows a notification with the given body; failures stay inside it.
using DesktopNotifier = std::function<void(std::string body)>;

// Always answers null.
nlohmann::json senddesktopnotificationfrontrequest(std::string msg, const DesktopNotifier& notify);

}  // namespace vx::commands
