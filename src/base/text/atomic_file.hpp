#pragma once
// Replaces a file as a whole: the content goes to a file beside it, is
// synced, and is renamed over the old one, so a crash leaves either the old
// file or the new one, never a half-written one.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/errors/result.hpp"

namespace vx {

// The error is "cannot write <path>: <reason>" or "cannot replace <path>:
// <reason>". The file gets the given mode, whatever the umask.
Result<Unit, std::string> write_file_atomically(const std::filesystem::path& file,
                                                std::string_view content, mode_t mode);

}  // namespace vx
