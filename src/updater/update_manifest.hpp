#pragma once
// The update manifest "/update.json": {"version", "notes", "pub_date",
// "url", "signature"}, the signature being the text of the minisign
// signature file of the file at "url".
#include <string>
#include <string_view>

#include "updater/update_error.hpp"

namespace vx::updater {

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// Reads the manifest text; `update_host` is the origin the file address must
// share. ManifestMalformed or AddressNotAllowed on failure.
UpdateResult<UpdateManifest> parse_update_manifest(std::string_view text,
                                                   std::string_view update_host);

}  // namespace vx::updater
