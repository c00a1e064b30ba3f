#pragma once
// The program's updater: what the page commands check, download,
// download_and_install and install do. Each call blocks (run it off the
// event loop), reads its settings when called, logs its own failures, and
// leaves no update file behind when it fails.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/update_error.hpp"

namespace vx::updater {

// A newer version that the update host offers.
struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string notes;
  std::string pub_date;
};

// None when the host offers nothing newer than `running_version`.
UpdateResult<std::optional<UpdateOffer>> check_for_update(std::string_view running_version);

// Checks again, downloads the offered file into the data folder and verifies
// it; the verified file is kept for `install_update`. NotNewer when nothing
// newer is offered.
UpdateResult<UpdateOffer> download_update(std::string_view running_version);

// Puts the file that `download_update` verified in place of `executable`;
// answers the installed version. NothingToInstall without one.
UpdateResult<std::string> install_update(const std::filesystem::path& executable);

// Both in one call.
UpdateResult<std::string> download_and_install_update(std::string_view running_version,
                                                      const std::filesystem::path& executable);

// Drops a downloaded update that was not installed (its file is deleted).
void discard_downloaded_update();

}  // namespace vx::updater
