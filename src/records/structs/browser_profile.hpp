#pragma once

// What the extension detector reads from files that browsers write: a
// Chromium profile's "Preferences" and an installed extension's
// "manifest.json". Everything else in those files is skipped. Firefox's add-on
// list has no record: it is read as a plain JSON value.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"
#include "records/json_forms/defaulted_kind.hpp"
#include "records/json_forms/record_kind.hpp"

namespace vx {

// "extensions" of a Preferences file: extension id -> its entry, as written.
struct ChromeExtensions {
  forms::Defaulted<forms::JsonObject> settings;
  bool operator==(const ChromeExtensions&) const = default;
};

struct ChromePreferences {
  forms::Defaulted<ChromeExtensions> extensions;
  bool operator==(const ChromePreferences&) const = default;
};

struct ExtensionManifest {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::uint32_t> manifest_version;
  bool operator==(const ExtensionManifest&) const = default;
};

// Whole-text readers: one JSON value, white space around it only. Failures
// are the reader's text with its line and column.
Result<ChromePreferences, std::string> read_chrome_preferences(std::string_view text);
Result<ExtensionManifest, std::string> read_extension_manifest(std::string_view text);
Result<nlohmann::json, std::string> read_json_value(std::string_view text);

}  // namespace vx

namespace vx::forms {

template <>
struct RecordTraits<ChromeExtensions> {
  using R = ChromeExtensions;
  static constexpr std::string_view name = "ChromeExtensions";
  static constexpr auto fields = std::make_tuple(field("settings", &R::settings));
};

template <>
struct RecordTraits<ChromePreferences> {
  using R = ChromePreferences;
  static constexpr std::string_view name = "ChromePreferences";
  static constexpr auto fields = std::make_tuple(field("extensions", &R::extensions));
};

template <>
struct RecordTraits<ExtensionManifest> {
  using R = ExtensionManifest;
  static constexpr std::string_view name = "ExtensionManifest";
  static constexpr auto fields =
      std::make_tuple(field("name", &R::name), field("version", &R::version),
                      field("manifest_version", &R::manifest_version));
};

}  // namespace vx::forms
