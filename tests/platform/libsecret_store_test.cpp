// Against a real Secret Service: a private session bus and a gnome-keyring
// daemon started by the test, with its login keyring in a temporary folder.
#include "platform/secret_store/libsecret_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/secret_store/installation_key.hpp"
#include "platform/secret_store/key_file_store.hpp"

namespace vx::secret_store {
namespace {
namespace fs = std::filesystem;

// Starts argv with a pipe on stdin (and one on stdout when asked).
pid_t spawn(const std::vector<std::string>& args, int* stdin_fd, int* stdout_fd) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (stdout_fd) dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  *stdin_fd = in[1];
  if (stdout_fd) {
    *stdout_fd = out[0];
  } else {
    close(out[0]);
  }
  return pid;
}

bool on_path(const char* program) {
  std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (access((path.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("dbus-daemon") || !on_path("gnome-keyring-daemon")) {
      GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    }
    char pattern[] = "/tmp/vx-keyring-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);

    int bus_in = -1;
    int bus_out = -1;
    bus_pid_ =
        spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, &bus_in, &bus_out);
    close(bus_in);
    std::string address;
    char c;
    while (read(bus_out, &c, 1) == 1 && c != '\n') address += c;
    close(bus_out);
    if (address.empty()) GTEST_SKIP() << "a private session bus could not be started";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // --unlock reads the login keyring's password on stdin, creating it.
    int keyring_in = -1;
    keyring_pid_ =
        spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
              &keyring_in, nullptr);
    const char password[] = "test-password";
    (void)!write(keyring_in, password, sizeof(password) - 1);
    close(keyring_in);

    // Ready once a lookup answers.
    auto probe = make_libsecret_store("probe");
    for (int i = 0; i < 50; ++i) {
      if (probe->lookup("none").ok()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    GTEST_SKIP() << "gnome-keyring-daemon did not answer on the private bus";
  }

  void TearDown() override {
    for (pid_t pid : {keyring_pid_, bus_pid_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
    if (!root_.empty()) fs::remove_all(root_);
  }

  fs::path root_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

TEST_F(SecretServiceTest, InstallationKeyIsKeptInTheSecretServicePerDataFolder) {
  auto fallback = make_key_file_store(root_ / "config");
  auto primary = make_libsecret_store("/data/one");
  auto key = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(key.ok()) << key.error().display();
  EXPECT_EQ(key->source, KeySource::Primary);
  EXPECT_FALSE(fs::exists(root_ / "config"));

  // A later run, with a new store object, finds the same key.
  auto later = load_or_create_installation_key(*make_libsecret_store("/data/one"), *fallback);
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->bytes, key->bytes);
  // Another installation (data folder) has its own.
  auto other = load_or_create_installation_key(*make_libsecret_store("/data/two"), *fallback);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other->bytes, key->bytes);

  ASSERT_TRUE(primary->store("extra", "value").ok());
  EXPECT_EQ(primary->lookup("extra").value(), "value");
  EXPECT_EQ(make_libsecret_store("/data/two")->lookup("extra").value(), std::nullopt);
}

}  // namespace
}  // namespace vx::secret_store
