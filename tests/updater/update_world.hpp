#pragma once
// What the updater tests share: a private home, the update host stand-in
// over a site folder, minisign key pairs made by the real tool, the settings
// pointing at all of them, and a runtime for the log writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "fakes/update_server/fake_update_server.hpp"
#include "updater/minisign_tool.hpp"

namespace vx::updater_test {

inline constexpr const char* kRunningVersion = "2.1.0-release.20260402.33";

class UpdateWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static std::filesystem::path root();
  static std::filesystem::path site();
  static std::filesystem::path data_folder();
  static vx::testing::FakeUpdateServer& server();
  static const MinisignKeyPair& key();        // the configured key
  static const MinisignKeyPair& other_key();  // a key nobody configured

  // Writes a file under the site folder and answers its address.
  static std::string publish(const std::string& name, const std::string& bytes);
  // Writes "/update.json".
  static void publish_manifest(const std::string& version, const std::string& url,
                               const std::string& signature);
  // Every file left in a folder.
  static std::set<std::string> files_in(const std::filesystem::path& folder);
  // The updater's own files in the data folder (the logger keeps its files
  // there too).
  static std::set<std::string> update_files_in(const std::filesystem::path& folder);
};

}  // namespace vx::updater_test
