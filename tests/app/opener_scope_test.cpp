/*
 * Checks openable_download against a real directory tree that is made anew for each test. The tree
 * holds plain files, an executable, a desktop entry and links that cross the border of the
 * download folder in both directions, so the verdict has to follow the resolved target and not the
 * path as written.
 */
#include "commands/opener_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using vx::commands::openable_download;

namespace {

class OpenerScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vx-opener-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    downloads_ = base_ / "Downloads";
    outside_ = base_ / "elsewhere";
    fs::create_directories(downloads_ / "sub");
    fs::create_directories(outside_);
    write(downloads_ / "logs.csv");
    write(downloads_ / "sub" / "more.csv");
    write(outside_ / "secret.txt");
    write(downloads_ / "run.sh");
    fs::permissions(downloads_ / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    write(downloads_ / "launcher.Desktop");
    fs::create_symlink(outside_ / "secret.txt", downloads_ / "link-out.csv");
    fs::create_symlink(outside_, downloads_ / "dir-out");
    fs::create_symlink(downloads_ / "logs.csv", outside_ / "link-in.csv");
  }
  // remove_all deletes links themselves and does not follow them.
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& p) { std::ofstream(p) << "x"; }
  std::string in(const std::string& rel) const { return (downloads_ / rel).string(); }

  fs::path base_, downloads_, outside_;
};

TEST_F(OpenerScope, OpensOnlyPlainFilesThatResolveInsideTheDownloadFolder) {
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {in("logs.csv"), true},
      {in("sub/more.csv"), true},
      {in("sub/../logs.csv"), true},
      {(outside_ / "link-in.csv").string(), true},  // resolves inside
      {in("link-out.csv"), false},                  // a link leading out
      {in("dir-out/secret.txt"), false},            // through a linked folder
      {in("../elsewhere/secret.txt"), false},
      {in("missing.csv"), false},
      {in("sub"), false},  // a folder
      {downloads_.string(), false},
      {in("run.sh"), false},            // executable
      {in("launcher.Desktop"), false},  // desktop entry
      {"logs.csv", false},              // relative
      {"", false},
      {"/etc/passwd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openable_download(c.path, downloads_.string()), c.allowed) << c.path;
  }
  // The same file is allowed with the real folder above, so the refusal comes from the folder
  // argument alone: an empty or missing download folder opens nothing.
  EXPECT_FALSE(openable_download(in("logs.csv"), ""));
  EXPECT_FALSE(openable_download(in("logs.csv"), (base_ / "no-such-folder").string()));
}

}  // namespace
