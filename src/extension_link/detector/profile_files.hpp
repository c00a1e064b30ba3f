#pragma once
// Reading the files of a browser profile: whole UTF-8 texts of bounded size,
// Firefox's profile list and the manifest inside an .xpi archive.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/result.hpp"

namespace vx::extension_detector {

// Preferences files of busy profiles run to a few MiB; nothing we read is
// near this.
inline constexpr std::size_t kProfileFileLimit = 64 * 1024 * 1024;
// The manifest inside an add-on archive.
inline constexpr std::size_t kXpiManifestLimit = 1024 * 1024;

std::string lossy_utf8(std::string_view bytes);

// The whole file as UTF-8 text, or the system's error text ("Is a
// directory", "stream did not contain valid UTF-8", ...). Only regular files
// are read, so a FIFO or device in a file's place fails at once.
Result<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                std::size_t limit = kProfileFileLimit);

// "manifest.json" of a zip archive, as UTF-8 text, or the error text.
Result<std::string, std::string> read_xpi_manifest(const std::filesystem::path& xpi);

// Profile folders named by a Firefox "profiles.ini" text, in file order:
// each section's Path=, relative to the root when IsRelative=1.
std::vector<std::filesystem::path> profiles_from_ini(std::string_view ini,
                                                     const std::filesystem::path& root);

}  // namespace vx::extension_detector
