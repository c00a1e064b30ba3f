/*
 * Instantiates the whole-text JSON reader for two record types and for a plain JSON value, so
 * callers need only the header's declarations.
 */
#include "records/structs/browser_profile.hpp"

#include "records/json_forms/forms.hpp"

namespace vx {

Result<ChromePreferences, std::string> read_chrome_preferences(std::string_view text) {
  return forms::read_text<ChromePreferences>(text);
}

Result<ExtensionManifest, std::string> read_extension_manifest(std::string_view text) {
  return forms::read_text<ExtensionManifest>(text);
}

Result<nlohmann::json, std::string> read_json_value(std::string_view text) {
  return forms::read_text<nlohmann::json>(text);
}

}  // namespace vx
