#pragma once
// Puts a verified update in place of the program's executable: copied into a
// new file beside it (same file system), given the old file's mode, checked
// against the verified hash, and renamed over it in one step. The update is
// never run, unpacked or opened as anything but bytes.
#include <filesystem>

#include "updater/update_fetch.hpp"

namespace vx::updater {

UpdateResult<Unit> install_verified_update(const VerifiedUpdate& update,
                                           const std::filesystem::path& executable);

// The running program's executable (/proc/self/exe as it was at start, so
// it still names the installed path after an install replaced the file).
std::filesystem::path running_executable();

}  // namespace vx::updater
