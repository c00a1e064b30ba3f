#pragma once
// The updater's two requests to the update host: the manifest and the file.
// Neither follows a redirect; both have the client's time-outs.
#include <cstdint>
#include <filesystem>
#include <string>

#include "updater/minisign_key.hpp"
#include "updater/update_file.hpp"
#include "updater/update_manifest.hpp"

namespace vx::updater {

// GET <update host>/update.json, read as a manifest.
UpdateResult<UpdateManifest> fetch_update_manifest(const std::string& update_host);

// A downloaded file whose signature checked out, and what it was checked for.
struct VerifiedUpdate {
  UpdateFile file;
  std::string version;
  Blake2b512 hash{};
};

// Downloads the manifest's file (at most max_bytes) into a new update file in
// `folder` and verifies it against the key; on any failure the file is gone.
UpdateResult<VerifiedUpdate> download_verified_update(const UpdateManifest& manifest,
                                                      const MinisignPublicKey& key,
                                                      const std::filesystem::path& folder,
                                                      std::uint64_t max_bytes);

}  // namespace vx::updater
