#include "platform/shell/linux/app_origin.hpp"

#include <string>

#include "platform/shell/linux/linux_app.hpp"

namespace vx::shell {

std::string app_page_url(const std::string& page) {
  return std::string(kAppOrigin) + asset_key_for_path(page);
}

namespace linux_shell {

bool is_app_origin(std::string_view uri) {
  // The origin and its path's slash: "vormilex://localhost.evil/" is not ours.
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

bool is_app_origin(const char* uri) {
  return uri != nullptr && is_app_origin(std::string_view(uri));
}

}  // namespace linux_shell
}  // namespace vx::shell
