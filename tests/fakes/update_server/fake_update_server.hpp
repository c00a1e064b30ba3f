#pragma once
// update_server.py (beside this file) on 127.0.0.1 over a site folder, for as
// long as the object lives.
#include <filesystem>

#include "support/script_server.hpp"

namespace vx::testing {

class FakeUpdateServer : public ScriptServer {
 public:
  explicit FakeUpdateServer(const std::filesystem::path& site_folder)
      : ScriptServer("update_server/update_server.py", {site_folder.string()}) {}
  // "https://127.0.0.1:<port>"
  std::string origin() const { return base_url(); }
};

}  // namespace vx::testing
