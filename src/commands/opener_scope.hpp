#pragma once
// What the opener may hand to the user's default programs.
#include <string>

namespace vx::commands {

// True when `path`, with every link resolved, is an existing regular file
// below the resolved download folder that is neither executable nor a
// desktop entry (either would let a page start a program).
bool openable_download(const std::string& path, const std::string& download_folder);

}  // namespace vx::commands
