#pragma once
// The two shells under one contract, each with what a test needs to act as a
// page: open one of our pages, listen in it, emit from it, read what it heard.
// The in-memory shell does this through its test controls; the Linux shell
// through real pages on the display of the run.
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"
#include "support/doubles/memory_app.hpp"

namespace vx::shell::contract {

WindowConfig page_window(std::string label, std::string page);

// What a page's promise settled with.
struct PageAnswer {
  bool ok = false;
  nlohmann::json value;
  bool operator==(const PageAnswer&) const = default;
};

class MemoryShell {
 public:
  static std::optional<std::string> missing() { return std::nullopt; }
  AppPtr make();
  ShellResult<WindowPtr> open_page(App& app, const std::string& label, const std::string& page);
  void page_listens(App& app, const std::string& label, const std::string& event);
  PageAnswer page_emits(App& app, const std::string& label, const std::string& event,
                        const std::string& payload);
  // Payloads of `event` the page got, once there are `count` (or after a wait).
  std::vector<std::string> page_heard(App& app, const std::string& label, const std::string& event,
                                      std::size_t count);

 private:
  memory::MemoryApp& controls(App& app);
};

class LinuxShell {
 public:
  static std::optional<std::string> missing();
  AppPtr make();
  ShellResult<WindowPtr> open_page(App& app, const std::string& label, const std::string& page);
  void page_listens(App& app, const std::string& label, const std::string& event);
  PageAnswer page_emits(App& app, const std::string& label, const std::string& event,
                        const std::string& payload);
  std::vector<std::string> page_heard(App& app, const std::string& label, const std::string& event,
                                      std::size_t count);
};

}  // namespace vx::shell::contract
