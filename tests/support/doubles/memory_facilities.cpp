/*
 * Stands in for the tray, notifications, autostart, clipboard, opener and system queries by
 * storing what it is told and giving it back. The methods that touch stored state lock mutex_
 * first, and tray handlers are copied out and called after the lock is released. Where a failure
 * can be planned, it is checked before anything changes, so a refused call leaves the state as it
 * was. Nothing here reaches the real desktop: no program is started and no link is opened.
 */
#include "support/doubles/memory_facilities.hpp"

#include "support/doubles/memory_window.hpp"

namespace vx::shell::memory {

ShellResult<Unit> MemoryTray::create(TrayConfig config) {
  std::lock_guard lock(mutex_);
  if (auto f = take_failure(fail_create_); !f.empty()) return shell_err(f);
  // Creating the tray again replaces menu and tooltip and makes it visible, but keeps the title,
  // which is stored outside the config.
  config_ = std::move(config);
  visible_ = true;
  return Unit{};
}

// Like the other setters below, this is refused until create() has succeeded.
ShellResult<Unit> MemoryTray::set_menu(std::vector<MenuItem> menu) {
  std::lock_guard lock(mutex_);
  if (!config_) return shell_err("tray icon not created");
  config_->menu = std::move(menu);
  return Unit{};
}

ShellResult<Unit> MemoryTray::set_visible(bool visible) {
  std::lock_guard lock(mutex_);
  if (!config_) return shell_err("tray icon not created");
  visible_ = visible;
  return Unit{};
}

ShellResult<Unit> MemoryTray::set_title(std::optional<std::string> title) {
  std::lock_guard lock(mutex_);
  if (!config_) return shell_err("tray icon not created");
  title_ = std::move(title);
  return Unit{};
}

ShellResult<Unit> MemoryTray::set_tooltip(std::optional<std::string> tooltip) {
  std::lock_guard lock(mutex_);
  if (!config_) return shell_err("tray icon not created");
  config_->tooltip = std::move(tooltip);
  return Unit{};
}

bool MemoryTray::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

std::optional<std::string> MemoryTray::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

// There is one handler at a time; a new one replaces the old.
void MemoryTray::on_menu_event(std::function<void(const std::string& id)> handler) {
  std::lock_guard lock(mutex_);
  menu_handler_ = std::move(handler);
}

void MemoryTray::on_tray_event(std::function<void(const TrayEvent&)> handler) {
  std::lock_guard lock(mutex_);
  tray_handler_ = std::move(handler);
}

// An empty message plans no failure, because create() takes empty text to mean that none is due.
void MemoryTray::fail_create(std::string message) {
  std::lock_guard lock(mutex_);
  fail_create_ = std::move(message);
}

std::optional<TrayConfig> MemoryTray::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

// Before create() this is an empty list rather than an error.
std::vector<MenuItem> MemoryTray::menu() const {
  std::lock_guard lock(mutex_);
  return config_ ? config_->menu : std::vector<MenuItem>{};
}

// The id is not looked up in the menu, so a test can send one that no item has, even before the
// tray exists.
void MemoryTray::click_menu_item(const std::string& id) {
  std::function<void(const std::string&)> h;
  {
    std::lock_guard lock(mutex_);
    h = menu_handler_;
  }
  if (h) h(id);
}

void MemoryTray::fire(const TrayEvent& event) {
  std::function<void(const TrayEvent&)> h;
  {
    std::lock_guard lock(mutex_);
    h = tray_handler_;
  }
  // Called without the lock, so the handler may change the tray or replace itself.
  if (h) h(event);
}

ShellResult<Unit> MemoryNotifier::show(std::string title, std::string body) {
  std::lock_guard lock(mutex_);
  // A failed notification is not added to the list, so shown() holds only those that succeeded.
  if (auto f = take_failure(fail_); !f.empty()) return shell_err(f);
  shown_.push_back({std::move(title), std::move(body)});
  return Unit{};
}

std::vector<Notification> MemoryNotifier::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void MemoryNotifier::fail_with(std::string message) {
  std::lock_guard lock(mutex_);
  fail_ = std::move(message);
}

ShellResult<bool> MemoryAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  // Queries and changes fail separately: a failure planned for one does not touch the other.
  if (auto f = take_failure(fail_query_); !f.empty()) return shell_err(f);
  return enabled_;
}

ShellResult<Unit> MemoryAutostart::enable() {
  std::lock_guard lock(mutex_);
  if (auto f = take_failure(fail_change_); !f.empty()) return shell_err(f);
  enabled_ = true;
  // Counts successful calls, not real switches: calling enable() twice gives 2 although the second
  // changed nothing.
  ++changes_;
  return Unit{};
}

ShellResult<Unit> MemoryAutostart::disable() {
  std::lock_guard lock(mutex_);
  if (auto f = take_failure(fail_change_); !f.empty()) return shell_err(f);
  enabled_ = false;
  ++changes_;
  return Unit{};
}

// Reads the state directly, so a planned query failure neither affects this nor is used up by it.
bool MemoryAutostart::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
// Sets the starting state for a test without adding to changes().
void MemoryAutostart::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}
int MemoryAutostart::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}
void MemoryAutostart::fail_query(std::string m) {
  std::lock_guard lock(mutex_);
  fail_query_ = std::move(m);
}
// enable() and disable() share this one message, so whichever is called next meets it.
void MemoryAutostart::fail_change(std::string m) {
  std::lock_guard lock(mutex_);
  fail_change_ = std::move(m);
}

ShellResult<Unit> MemoryClipboard::write_text(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  return Unit{};
}

ShellResult<std::optional<std::string>> MemoryClipboard::read_text() {
  std::lock_guard lock(mutex_);
  return text_;
}

ShellResult<Unit> MemoryOpener::open_url(std::string url) {
  std::lock_guard lock(mutex_);
  // URLs and paths go into the same list in call order, so opened() does not tell which kind an
  // entry was.
  opened_.push_back(std::move(url));
  return Unit{};
}

ShellResult<Unit> MemoryOpener::open_path(std::string path) {
  std::lock_guard lock(mutex_);
  opened_.push_back(std::move(path));
  return Unit{};
}

std::vector<std::string> MemoryOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// Fixed values keep results the same on whatever machine the tests run.
OsInfo MemorySystem::os_info() { return {"linux", "6.1.0", "x86_64", "unix", "memory", "en-US"}; }

ShellResult<MemoryInfo> MemorySystem::memory() {
  std::lock_guard lock(mutex_);
  return memory_;
}

ShellResult<CommandOutput> MemorySystem::run_command(std::string program,
                                                     std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  // The program becomes the first element: "ls" with "-l" and "/tmp" is recorded as three strings
  // in that order.
  std::vector<std::string> call{std::move(program)};
  call.insert(call.end(), args.begin(), args.end());
  commands_.push_back(std::move(call));
  // The same prepared output answers each call, whatever the program. The call is recorded even if
  // that output is an error.
  return output_;
}

void MemorySystem::set_memory(MemoryInfo info) {
  std::lock_guard lock(mutex_);
  memory_ = info;
}
// Takes a result, so a test can prepare a command that fails to run as well as one with output.
void MemorySystem::set_command_output(ShellResult<CommandOutput> output) {
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
}
std::vector<std::vector<std::string>> MemorySystem::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

}  // namespace vx::shell::memory
