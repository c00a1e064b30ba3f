#include "typing/process_typing.hpp"

#include <atomic>

namespace vx::typing {
namespace {
std::atomic<bool> g_created{false};
}  // namespace

CtrlClickTyping& process_typing() {
  // Lives until the process ends: its listener thread and typing threads use it.
  static CtrlClickTyping* instance = [] {
    auto* t = new CtrlClickTyping(system_typing_env(input::make_x11_input()));
    g_created = true;
    return t;
  }();
  return *instance;
}

void disarm_process_typing() {
  if (g_created) process_typing().disarm();
}

}  // namespace vx::typing
