#pragma once
// Semantic versions ("2.1.0-release.20260402.33") and their precedence:
// a release is newer than any of its pre-releases, pre-release identifiers
// compare numerically or as text, build metadata is ignored.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::updater {

struct SemanticVersion {
  // Digit strings without leading zeros, so any length compares correctly.
  std::string major, minor, patch;
  std::vector<std::string> pre_release;
  std::string build;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// Whether `candidate` is newer than `running`; false when either does not
// parse.
bool is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace vx::updater
