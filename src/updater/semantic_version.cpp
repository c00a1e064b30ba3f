/*
 * Parses semantic version text and ranks two versions by precedence. The parser cuts the text from
 * its right end, first the build part after '+', then the pre-release after '-', and what is left
 * must be three dotted numbers. Numbers stay digit strings throughout, so the comparison relies on
 * the parser having refused leading zeros.
 */
#include "updater/semantic_version.hpp"

#include <algorithm>

namespace vx::updater {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_numeric_identifier(std::string_view s) {
  return is_digits(s) && (s.size() == 1 || s[0] != '0');
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::vector<std::string>> split_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    // With no further dot, npos as the count takes the rest of the text. An empty text still runs
    // the loop once and fails on its empty part, as "1." and "1..2" do.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char))
      return std::nullopt;
    // A numeric pre-release identifier must not have leading zeros.
    if (pre_release && is_digits(part) && !is_numeric_identifier(part)) return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Without leading zeros the longer digit string is the larger number: "10" against "9" is settled
// by size 2 against 1, and equal lengths fall back to text order. Nothing is converted, so nothing
// can overflow.
std::strong_ordering compare_numbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = is_digits(a);
  const bool bn = is_digits(b);
  if (an && bn) return compare_numbers(a, b);
  // A numeric identifier ranks below one that holds a letter or a dash.
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  // The build part goes first because it may hold a '-' of its own: in "1.0.0+a-b" a search for
  // the dash first would find a pre-release that is not there.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = split_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = split_identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre_release = std::move(*pre);
    text = text.substr(0, dash);
  }
  auto core = split_identifiers(text, false);
  if (!core || core->size() != 3) return std::nullopt;
  for (const auto& n : *core) {
    if (!is_numeric_identifier(n)) return std::nullopt;
  }
  v.major = (*core)[0];
  v.minor = (*core)[1];
  v.patch = (*core)[2];
  return v;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = compare_numbers(a.major, b.major); c != 0) return c;
  if (auto c = compare_numbers(a.minor, b.minor); c != 0) return c;
  if (auto c = compare_numbers(a.patch, b.patch); c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // The first identifier that differs decides. If the shared ones tie, the longer list ranks
  // higher, so "1.0.0-a" is below "1.0.0-a.1".
  const size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

bool is_newer_version(std::string_view candidate, std::string_view running) {
  auto a = parse_semantic_version(candidate);
  auto b = parse_semantic_version(running);
  return a && b && compare_versions(*a, *b) > 0;
}

}  // namespace vx::updater
