#pragma once
// Where the pages' events go. The shell connects it to its event emission;
// tests record what is sent.
#include <functional>
#include <string>

namespace vx {

// (event name, payload text). The payload is compact JSON text, or empty.
using EventSink = std::function<void(const std::string& name, const std::string& payload)>;

}  // namespace vx
