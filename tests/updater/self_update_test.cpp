// A copy of a real program, run from a temporary folder, replaces its own
// executable with the verified update; what one run of it says and does.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "updater/update_world.hpp"

extern char** environ;

namespace vx::updater_test {
namespace {

// Runs the program with the current environment; its exit status and output.
std::pair<int, std::string> run_capturing(const std::vector<std::string>& argv) {
  // The child writes into out[1] and this process reads from out[0]. Standard error is not
  // redirected, so it is missing from the returned text.
  int out[2];
  if (pipe(out) != 0) return {-1, {}};
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child has no use for the read end, which it would otherwise inherit.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // This process has to give up its own write end before reading. While it stays open, read()
  // would not report end of file and the loop below would not finish.
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  // Everything is read before waitpid, because a child with more output than the pipe holds blocks
  // until someone reads it. Without a child, rc skips the loop.
  while (rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (rc != 0) return {-1, {}};
  int status = 0;
  waitpid(pid, &status, 0);
  // Ending by a signal gives -1, like a failed start, but with the output so far.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

using SelfUpdateTest = UpdateWorld;

TEST_F(SelfUpdateTest, ProgramCopyReplacesItsOwnExecutableKeepingItsMode) {
  const std::filesystem::path folder = root() / "self-update";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "vormilex-desktop";
  // The program overwrites its own file, so the test works on a copy and the built probe stays as
  // it was for the other tests.
  std::filesystem::copy_file(VX_UPDATER_PROBE, program);
  // Set before the first stat. The mode 0750 keeps the owner's execute bit and differs from the
  // common 0755, so an update installed with a default mode would show.
  std::filesystem::permissions(program, static_cast<std::filesystem::perms>(0750));
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);

  // The update is a script that says which version it is.
  const std::string update = "#!/bin/sh\necho vormilex 2.1.0\n";
  // The local copy is what gets signed, and the same string is published, so the signature matches
  // the served bytes.
  write_text(root() / "self-update.bin", update);
  const std::string sig = key().sign(root() / "self-update.bin", "version:2.1.0");
  publish_manifest("2.1.0", publish("files/self-update.bin", update), sig);

  auto [status, output] = run_capturing({program.string(), kRunningVersion});
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("installed 2.1.0"), std::string::npos) << output;

  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_EQ(read_text(program), update);
  // The mask drops the file type from st_mode: a regular file's 0100750 becomes 0750.
  EXPECT_EQ(after.st_mode & 07777, 0750u);
  // Writing into the old file would keep its inode number, so a different one shows that another
  // file took over the name.
  EXPECT_NE(after.st_ino, before.st_ino) << "renamed into place in one step";
  // Exactly one name may remain, which rules out a temporary or backup file beside the program.
  EXPECT_EQ(files_in(folder), std::set<std::string>{"vormilex-desktop"});
  EXPECT_TRUE(update_files_in(data_folder()).empty());
  // The installed file is the new program (the updater itself never ran it).
  auto [new_status, new_output] = run_capturing({program.string()});
  EXPECT_EQ(new_status, 0);
  EXPECT_EQ(new_output, "vormilex 2.1.0\n");
}

TEST_F(SelfUpdateTest, ProgramCopyRefusesAnUpdateSignedByAnotherKey) {
  const std::filesystem::path folder = root() / "self-update-refused";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "vormilex-desktop";
  std::filesystem::copy_file(VX_UPDATER_PROBE, program);
  // Read before the run, to show afterwards that a refused update left the executable byte for
  // byte the same.
  const std::string original = read_text(program);

  const std::string update = "#!/bin/sh\necho not ours\n";
  write_text(root() / "foreign.bin", update);
  // The signature is sound and names the offered version, so the key that made it is the sole
  // reason to refuse.
  const std::string sig = other_key().sign(root() / "foreign.bin", "version:2.1.0");
  publish_manifest("2.1.0", publish("files/foreign.bin", update), sig);

  auto [status, output] = run_capturing({program.string(), kRunningVersion});
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("error update signature was made by another key"), std::string::npos)
      << output;
  EXPECT_EQ(read_text(program), original);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"vormilex-desktop"});
  EXPECT_TRUE(update_files_in(data_folder()).empty());
}

TEST_F(SelfUpdateTest, ProgramCopyInstallsTwiceInOneRun) {
  const std::filesystem::path folder = root() / "self-update-twice";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "vormilex-desktop";
  std::filesystem::copy_file(VX_UPDATER_PROBE, program);
  std::filesystem::permissions(program, static_cast<std::filesystem::perms>(0750));

  const std::string update = "#!/bin/sh\necho vormilex 2.1.0 again\n";
  write_text(root() / "self-update-twice.bin", update);
  const std::string sig = key().sign(root() / "self-update-twice.bin", "version:2.1.0");
  publish_manifest("2.1.0", publish("files/self-update-twice.bin", update), sig);

  // The second round replaces the file the first one put in place.
  auto [status, output] = run_capturing({program.string(), kRunningVersion, "2"});
  EXPECT_EQ(status, 0) << output;
  std::size_t installs = 0;
  // Counts the lines by searching on from one past each hit. The line break in the search text
  // keeps a longer version number from counting.
  for (auto at = output.find("installed 2.1.0\n"); at != std::string::npos;
       at = output.find("installed 2.1.0\n", at + 1)) {
    ++installs;
  }
  EXPECT_EQ(installs, 2u) << output;
  // The mode, the folder and the content are checked after both rounds, so the second install must
  // preserve what the first one set up.
  EXPECT_EQ(read_text(program), update);
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0750u);
  EXPECT_EQ(files_in(folder), std::set<std::string>{"vormilex-desktop"});
  EXPECT_TRUE(update_files_in(data_folder()).empty());
}

TEST_F(SelfUpdateTest, ProgramWithoutAKeySaysSoOnceAtInfo) {
  const std::filesystem::path folder = root() / "self-update-no-key";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "vormilex-desktop";
  std::filesystem::copy_file(VX_UPDATER_PROBE, program);
  // run_capturing passes the current environment on, so the child starts without this variable as
  // well.
  unsetenv("VORMILEX_UPDATE_PUBKEY");

  auto [status, output] = run_capturing({program.string(), kRunningVersion, "3"});
  EXPECT_EQ(status, 1) << output;
  // Two different things are counted: log lines about the failed check, and the program's own
  // answer to each round. Three rounds must give three answers but one log line.
  std::vector<std::string> said;
  std::size_t answers = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("updater check failed") != std::string::npos) said.push_back(line);
    // The whole line has to match, so the log record carrying the same words is not counted as an
    // answer.
    if (line == "error no update key configured") ++answers;
  }
  EXPECT_EQ(answers, 3u) << "every check still answers the error\n" << output;
  // Stops here unless there is exactly one line, since the next check reads said[0].
  ASSERT_EQ(said.size(), 1u) << output;
  EXPECT_NE(said[0].find(" info src/updater:"), std::string::npos) << said[0];
  // Searched in the whole output, because the error details need not stand on the same line as the
  // message.
  EXPECT_NE(output.find("Object: {\"error\":\"no update key configured\"}"), std::string::npos)
      << output;
}

}  // namespace
}  // namespace vx::updater_test
