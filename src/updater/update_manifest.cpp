/*
 * Turns the manifest's JSON text into an UpdateManifest, or into an error that names the first
 * thing found wrong. A table of fields drives the reading, then the version must parse and the
 * file's address must share the update host's https origin.
 */
#include "updater/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "base/url/written_authority.hpp"
#include "updater/semantic_version.hpp"

namespace vx::updater {
namespace {

Err<UpdateError> malformed(const std::string& why) {
  return update_error(UpdateErrorKind::ManifestMalformed, "update manifest is not valid: " + why);
}

}  // namespace

UpdateResult<UpdateManifest> parse_update_manifest(std::string_view text,
                                                   std::string_view update_host) {
  // The last argument turns exceptions off; bad JSON comes back as a discarded value instead.
  auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return malformed("not JSON");
  if (!doc.is_object()) return malformed("not a JSON object");
  UpdateManifest m;
  struct Field {
    const char* key;
    std::string* target;
    bool required;
  };
  // Each entry points into `m`, so the loop fills the manifest directly. An optional field that is
  // missing or null stays an empty string, while one of another type, such as a number, is
  // refused.
  const Field fields[] = {{"version", &m.version, true},
                          {"notes", &m.notes, false},
                          {"pub_date", &m.pub_date, false},
                          {"url", &m.url, true},
                          {"signature", &m.signature, true}};
  for (const auto& f : fields) {
    auto it = doc.find(f.key);
    if (it == doc.end() || it->is_null()) {
      if (f.required) return malformed(std::string("\"") + f.key + "\" is missing");
      continue;
    }
    if (!it->is_string()) return malformed(std::string("\"") + f.key + "\" is not a text");
    *f.target = it->get<std::string>();
  }
  if (!parse_semantic_version(m.version)) return malformed("\"version\" is not a semantic version");
  auto host = vx::url::https_origin(update_host);
  auto file = vx::url::https_origin(m.url);
  // An address without a readable https origin on either side is refused just like two different
  // origins.
  if (!host || !file || *host != *file) {
    return update_error(UpdateErrorKind::AddressNotAllowed,
                        "update file address is not on the update host: " + m.url);
  }
  return m;
}

}  // namespace vx::updater
