#pragma once
// A temporary home for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME
// point into it while it lives; it is removed with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "logger/log_writer.hpp"

namespace vx::test_support {

class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/vx-test-home-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~TempHome() {
    // A record still queued would make the data folder again.
    vx::logger::testing::wait_until_written();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_folder() const {
    return root_ / "share" / "kastorvin" / "vormilex" / "data";
  }
  std::filesystem::path database_file() const { return data_folder() / "VORMILEX_APP.db"; }

 private:
  std::filesystem::path root_;
};

}  // namespace vx::test_support
