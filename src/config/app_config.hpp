#pragma once
// The built-in application configuration: identity, window table, updater
// settings, package information and capability tables. Built once at start,
// read-only afterwards.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config/capabilities.hpp"
#include "platform/shell/window_config.hpp"
#include "base/errors/result.hpp"

namespace vx {

inline constexpr const char* kProductName = "VormilexDesktop";
inline constexpr const char* kExecutableName = "vormilex-desktop";
inline constexpr const char* kVersion = "2.1.0-release.20260402.33";
inline constexpr const char* kIdentifier = "com.kastorvin.vormilex";
inline constexpr const char* kWindowTitle = "Vormilex Desktop";
inline constexpr const char* kPackageDescription = "Vormilex Password Manager";
inline constexpr const char* kModuleName = "vormilex_desktop";

struct ApplicationContext {
  shell::AppInfo info;
  std::string executable_name;
  std::string description;
  std::string module_name;
  // In their fixed order: splashscreen, utilitybutton, utilitybuttonform,
  // launchwebview. Other code takes entries by position.
  std::vector<shell::WindowConfig> windows;
  // Plugin settings by plugin name; only "updater" has any.
  nlohmann::json plugins;
  CapabilityTable capabilities;
};

ApplicationContext build_application_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits for
// it. Fails with "unable to create thread with 8MiB stack" when that thread
// cannot be started, or with the builder's failure text.
Result<ApplicationContext, std::string> generate_context();

}  // namespace vx
