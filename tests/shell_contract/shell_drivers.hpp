#pragma once
// The two shells under one contract, each with what a test needs to act as a
// page: open one of our pages, listen in it, emit from it, read what it heard.
// The in-memory shell does this through its test controls; the Linux shell
// through real pages on the display of the run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace vx::shell::contract {

// What a page's promise settled with.
struct PageAnswer {
  bool ok = false;
  nlohmann::json value;
  bool operator==(const PageAnswer&) const = default;
};

class ShellDriver {
 public:
  virtual ~ShellDriver() = default;
  virtual AppPtr make() = 0;
  // A bridged window with one of our pages, ready to talk.
  virtual ShellResult<WindowPtr> open_page(App& app, const std::string& label,
                                           const std::string& page) = 0;
  virtual void page_listens(App& app, const std::string& label, const std::string& event) = 0;
  virtual PageAnswer page_emits(App& app, const std::string& label, const std::string& event,
                                const std::string& payload) = 0;
  // Payloads of `event` the page got, once there are `count` (or after a wait).
  virtual std::vector<std::string> page_heard(App& app, const std::string& label,
                                              const std::string& event, std::size_t count) = 0;
};

// The type parameters of the contract suite.
struct MemoryShell {
  static constexpr const char* kName = "Memory";
  static std::optional<std::string> missing() { return std::nullopt; }
  static std::unique_ptr<ShellDriver> driver();
};

struct LinuxShell {
  static constexpr const char* kName = "Linux";
  static std::optional<std::string> missing();
  static std::unique_ptr<ShellDriver> driver();
};

}  // namespace vx::shell::contract
