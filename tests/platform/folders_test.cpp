/*
 * Checks which paths the folder functions give for data, databases and downloads, and which modes
 * they leave on disk. Each test starts with HOME pointing at a new temporary folder, both XDG
 * variables unset and no override, so expected paths can be written relative to that root. The
 * environment and the override belong to the whole process, which is why the fixture resets them
 * before a test runs. Tests then change one input at a time and call the functions again, relying
 * on the answer being worked out afresh on each call.
 */
#include "platform/folders/folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace vx::folders {
namespace {
namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vx-folders-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    root = mkdtemp(pattern);
    setenv("HOME", root.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    set_folder_override(std::nullopt);
  }
  void TearDown() override {
    set_folder_override(std::nullopt);
    fs::remove_all(root);
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Masks off the file type bits that stat also reports, so a private folder compares as plain
    // 0700.
    return st.st_mode & 0777;
  }
  fs::path root;
};

TEST_F(FoldersTest, DataFolderIsMadePrivateUnderTheXdgDataHome) {
  auto folder = data_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, root / ".local/share/kastorvin/vormilex/data");
  // The two parent levels are checked as well as the last one; a private leaf under open parents
  // would not pass.
  for (fs::path p :
       {root / ".local/share/kastorvin", root / ".local/share/kastorvin/vormilex", *folder}) {
    EXPECT_EQ(mode_of(p), 0700u) << p;
  }
  setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  EXPECT_EQ(data_folder().value(), root / "xdg/kastorvin/vormilex/data");
  // A relative XDG value is not a base folder.
  setenv("XDG_DATA_HOME", "relative/share", 1);
  EXPECT_EQ(data_folder().value(), root / ".local/share/kastorvin/vormilex/data");
  EXPECT_EQ(app_database_path().value(), *folder / "VORMILEX_APP.db");
  EXPECT_EQ(log_database_path().value(), *folder / "VORMILEX_LOG.db");
}

TEST_F(FoldersTest, ExistingFolderIsUsedAndMadePrivate) {
  fs::path folder = root / ".local/share/kastorvin/vormilex/data";
  fs::create_directories(folder);
  // Opened to everybody first, so the 0700 seen below can come only from data_folder tightening a
  // folder that was already there.
  fs::permissions(folder, fs::perms::all);
  std::ofstream(folder / "keep") << "x";
  ASSERT_TRUE(data_folder().ok());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_TRUE(fs::exists(folder / "keep"));
}

TEST_F(FoldersTest, FileInPlaceOfTheFolderIsAnIoError) {
  fs::create_directories(root / ".local/share/kastorvin/vormilex");
  // A regular file now holds the name, so no folder can be made there.
  std::ofstream(root / ".local/share/kastorvin/vormilex/data") << "x";
  auto folder = data_folder();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind(), AppError::Kind::IoError);
}

TEST_F(FoldersTest, OverrideIsUsedAndStillCreated) {
  set_folder_override(root / "over/data", root / "dl");
  EXPECT_EQ(data_folder().value(), root / "over/data");
  EXPECT_EQ(mode_of(root / "over/data"), 0700u);
  EXPECT_EQ(download_folder(), root / "dl");
}

TEST_F(FoldersTest, DownloadFolderFollowsUserDirsThenDownloadsThenHome) {
  EXPECT_EQ(download_folder(), root);
  fs::create_directories(root / "Downloads");
  EXPECT_EQ(download_folder(), root / "Downloads");
  struct Case {
    const char* line;
    fs::path expected;
  };
  // Downloads exists throughout, so a rejected line yields Downloads and not the home folder.
  // Fetched is not made by the test: a configured folder is returned without having to exist.
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"", root / "Fetched"},
      {"  XDG_DOWNLOAD_DIR=\"/srv/get\"", "/srv/get"},
      {"XDG_DOWNLOAD_DIR=\"relative\"", root / "Downloads"},
      {"# XDG_DOWNLOAD_DIR=\"/nope\"", root / "Downloads"},
  };
  setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
  fs::create_directories(root / "cfg");
  for (const auto& c : cases) {
    // Opening the stream truncates the file, so each case replaces the one before, and the
    // temporary stream is flushed and closed at the end of this statement, before download_folder
    // reads it.
    std::ofstream(root / "cfg/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                               << c.line << "\n";
    EXPECT_EQ(download_folder(), c.expected) << c.line;
  }
}

TEST_F(FoldersTest, MakeFilePrivateSetsOwnerOnlyMode) {
  fs::path file = root / "f";
  std::ofstream(file) << "x";
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(make_file_private(file).ok());
  EXPECT_EQ(mode_of(file), 0600u);
  // A missing file counts as success, so callers need not check for existence first.
  EXPECT_TRUE(make_file_private(root / "missing").ok());
}

}  // namespace
}  // namespace vx::folders
