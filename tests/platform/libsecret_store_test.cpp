// Against a real Secret Service: a private session bus and a gnome-keyring
// daemon started by the test, with its login keyring in a temporary folder.
#include "platform/secret_store/libsecret_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/secret_store/installation_key.hpp"
#include "platform/secret_store/key_file_store.hpp"
#include "support/missing_component.hpp"
#include "base/text/base64.hpp"

namespace vx::secret_store {
namespace {
namespace fs = std::filesystem;

// Starts argv with a pipe on stdin (and one on stdout when asked).
pid_t spawn(const std::vector<std::string>& args, int* stdin_fd, int* stdout_fd) {
  int in[2];
  int out[2];
  // Returns -1 without touching the caller's descriptors, which therefore have to be initialised
  // by the caller.
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (stdout_fd) dup2(out[1], 1);
    // Standard input and output are already duplicated, so the originals can go. If the child kept
    // its copy of in[1], it would never see end of input after the parent closed its own end.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // execvp needs a null-terminated array of pointers. They point into the strings of args, which
    // stay alive until the program image is replaced.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; 127 is the shell's code for a command not found.
    _exit(127);
  }
  // The parent drops the child's ends. With out[1] still open here, reading the child's output
  // would never reach end of file when the child dies.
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

// Walks PATH entry by entry. For "/usr/bin:/bin" the first entry ends at 8, the next starts at 9
// and ends at the size, 13, and start then becomes 14, which ends the loop.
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

// One line of a child's output, without its end.
std::string read_line(int fd) {
  // Reads single bytes so that nothing after the line end is taken from the pipe. End of file or
  // an error also ends the line, so a child that dies silently gives "", which the callers treat
  // as a failed start. There is no time limit here.
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// One line of a child's output, or "" when none came within the budget.
std::string read_line_within(int fd, std::chrono::seconds budget) {
  std::string line;
  // The deadline is fixed once and each pass polls only for what is left, so a child that sends
  // its line in slow pieces cannot stretch the budget.
  const auto until = std::chrono::steady_clock::now() + budget;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    // End of file drops a partial line: the caller gets either a complete line or "".
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
}

// What a command prints (through the shell), its trailing line end dropped.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // For blank output find_first_not_of gives npos; taking the smaller of that and the size makes
  // substr return "" where npos would throw. Leading spaces go too, so "   uint32 0" becomes
  // "uint32 0".
  return out.substr(std::min(out.find_first_not_of(' '), out.size()));
}

// A key in the form the stores keep it, base64 text, with every byte set to fill so that a test
// can recognise it from one byte.
std::string key_text(std::uint8_t fill) {
  std::array<std::uint8_t, kInstallationKeySize> bytes{};
  bytes.fill(fill);
  return base64_standard_encode(bytes);
}

// Ends the started children, then removes the test's folder.
void stop_and_remove(std::initializer_list<pid_t> children, const fs::path& root) {
  for (pid_t pid : children) {
    // An unstarted child is -1, and kill with -1 would signal every process the user may signal,
    // so this check must stay.
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Waits for each child before going on to the next, so the order of the list is the order of
      // shutdown, and no child is left writing when the folder is removed.
      waitpid(pid, nullptr, 0);
    }
  }
  if (!root.empty()) fs::remove_all(root);
}

// Runs the store against a bus and keyring daemon of its own. SetUp starts only the bus; a test
// then calls start_prompter, if it needs one, and after that start_keyring. A skip or fatal
// failure inside these helpers ends only the helper, so each test must check HasFatalFailure and
// IsSkipped after each call before it continues.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("dbus-daemon") || !on_path("gnome-keyring-daemon") || !on_path("dbus-send") ||
        access("/usr/bin/python3", X_OK) != 0) {
      VX_MISSING_COMPONENT("dbus-daemon, dbus-send, gnome-keyring-daemon or python3 is missing");
    }
    char pattern[] = "/tmp/vx-keyring-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "run");
    // A runtime folder is expected to be open to its owner alone.
    fs::permissions(root_ / "run", fs::perms::owner_all);
    // Set before anything is spawned, because the children inherit the environment as it stands at
    // the fork. This keeps the keyring files out of the real home folder.
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);

    int bus_in = -1;
    int bus_out = -1;
    // A bus that activates nothing: the daemon started below must be the only
    // Secret Service, not a second one activated behind the test's back.
    const std::string config = std::string(VX_SOURCE_DIR) + "/tests/session-bus.conf";
    bus_pid_ = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
                     &bus_in, &bus_out);
    close(bus_in);
    // The bus writes its address to descriptor 1, which is the pipe, so this read waits for the
    // bus to come up. An empty line means it ended first.
    std::string address = read_line(bus_out);
    close(bus_out);
    if (address.empty()) VX_MISSING_COMPONENT("a private session bus could not be started");
    // Both the daemons started later and the stores made in this process find the private bus
    // through this variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }

  // The keyring daemon; with a login keyring (the default, unlocked) made
  // from a password on stdin, or fresh: no keyring yet, as on a first login.
  void start_keyring(bool with_login_keyring) {
    int keyring_in = -1;
    std::vector<std::string> args = {"gnome-keyring-daemon", "--foreground",
                                     "--components=secrets"};
    if (with_login_keyring) args.push_back("--unlock");
    keyring_pid_ = spawn(args, &keyring_in, nullptr);
    if (with_login_keyring) {
      // The array size includes the terminating null, so one byte less is written; otherwise the
      // null would be sent with the password. Closing the pipe below marks the end of the input.
      const char password[] = "test-password";
      (void)!write(keyring_in, password, sizeof(password) - 1);
    }
    close(keyring_in);

    // Ready once it answers; asking where a secret stands never prompts.
    auto probe = make_libsecret_store("probe");
    // Up to 50 tries with 100 ms between them, so at least 5 seconds pass before giving up, plus
    // the time the calls themselves take.
    for (int i = 0; i < 50; ++i) {
      if (probe->find("none").ok()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    VX_MISSING_COMPONENT("gnome-keyring-daemon did not answer on the private bus");
  }

  // The stand-in for the desktop's password dialog; before the keyring
  // daemon, which looks for it when it prompts.
  void start_prompter() {
    // Both pipes stay open after this call, because the tests go on sending commands and reading
    // replies; TearDown closes them.
    prompter_pid_ =
        spawn({"/usr/bin/python3",
               std::string(VX_SOURCE_DIR) + "/tests/fakes/secret_service/system_prompter.py"},
              &prompter_in_, &prompter_out_);
    if (read_line_within(prompter_out_, std::chrono::seconds(30)) != "ready") {
      VX_MISSING_COMPONENT("the stand-in prompter did not start (python3-dbus)");
    }
  }

  void tell_prompter(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(prompter_in_, text.data(), text.size());
  }

  std::string prompter_says() { return read_line_within(prompter_out_, std::chrono::seconds(30)); }

  // With --print-reply dbus-send waits for the answer, and output_of waits for dbus-send, so the
  // lock request has been dealt with on return. The reply is dropped; a test that depends on the
  // lock checks it with find.
  void lock_login_keyring() {
    output_of(
        "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock "
        "array:objpath:/org/freedesktop/secrets/collection/login");
  }

  void TearDown() override {
    if (prompter_in_ >= 0) close(prompter_in_);
    if (prompter_out_ >= 0) close(prompter_out_);
    // Clients first and the bus last, so neither the keyring nor the prompter loses its connection
    // while it is still running.
    stop_and_remove({keyring_pid_, prompter_pid_, bus_pid_}, root_);
  }

  fs::path root_;
  // TearDown also runs after a skipped or failed SetUp, so these -1 values have to mean "never
  // started" for processes and pipes alike.
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  pid_t prompter_pid_ = -1;
  int prompter_in_ = -1;
  int prompter_out_ = -1;
};

TEST_F(SecretServiceTest, InstallationKeyIsKeptInTheSecretServicePerDataFolder) {
  start_keyring(true);
  if (HasFatalFailure() || IsSkipped()) return;
  auto fallback = make_key_file_store(root_ / "config");
  auto primary = make_libsecret_store("/data/one");
  auto key = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(key.ok()) << key.error().display();
  EXPECT_EQ(key->source, KeySource::Primary);
  // The key file store would have made this folder, so its absence shows that the fallback was not
  // written.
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
  // The same item name under another data folder finds nothing: the folder given to the store is
  // part of what identifies an item.
  EXPECT_EQ(make_libsecret_store("/data/two")->lookup("extra").value(), std::nullopt);
}

TEST_F(SecretServiceTest, FreshKeyringMeansTheKeyFileAtOnceWithoutAPrompt) {
  // No keyring yet: storing in the default one would first make it, and that
  // asks the person to choose a password.
  start_prompter();
  if (HasFatalFailure() || IsSkipped()) return;
  start_keyring(false);
  if (HasFatalFailure() || IsSkipped()) return;
  auto fallback = make_key_file_store(root_ / "config");
  auto primary = make_libsecret_store("/data/one", std::chrono::milliseconds(1000));
  auto key = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(key.ok()) << key.error().display();
  EXPECT_EQ(key->source, KeySource::Fallback);
  EXPECT_EQ(key->fallback_reason, FallbackReason::NoUnlockedDefault);
  EXPECT_EQ(key->primary_error, "the Secret Service has no default keyring");
  EXPECT_TRUE(fs::exists(root_ / "config" / "installation-key.key"));
  // The prompter reports how often it was asked. Without this count, a prompt that was raised and
  // then abandoned would go unnoticed.
  tell_prompter("report");
  EXPECT_EQ(prompter_says(), "asked 0");
}

TEST_F(SecretServiceTest, KeyInALockedKeyringIsNeverReplaced) {
  start_prompter();
  if (HasFatalFailure() || IsSkipped()) return;
  start_keyring(true);
  if (HasFatalFailure() || IsSkipped()) return;
  auto fallback = make_key_file_store(root_ / "config");
  auto primary = make_libsecret_store("/data/one", std::chrono::milliseconds(1000));
  auto first = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_EQ(first->source, KeySource::Primary);
  lock_login_keyring();
  // Makes sure the lock took effect; with an open keyring the rest of the test would read the key
  // without any prompt.
  ASSERT_EQ(primary->find(kInstallationKeyName)->standing, Finding::Standing::Locked);

  std::promise<void> told;
  UnlockPrompt prompt;
  prompt.before_asking = [&told] { told.set_value(); };
  auto later = make_libsecret_store("/data/one", std::chrono::milliseconds(1000));
  // Loading blocks until the prompt is settled, so it runs on its own thread while this one plays
  // the person at the dialog.
  auto loading = std::async(std::launch::async, [&] {
    return load_or_create_installation_key(*later, *fallback, &prompt);
  });
  EXPECT_EQ(prompter_says(), "asked password");
  // A zero wait only polls: by the time the dialog has appeared, before_asking must already have
  // run, so the program can announce the prompt ahead of it.
  EXPECT_EQ(told.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
  // The person takes longer than any call's wait: the prompt still stands.
  EXPECT_EQ(loading.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
  tell_prompter("dismiss");
  auto refused = loading.get();
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().display().find("stayed locked"), std::string::npos)
      << refused.error().display();
  EXPECT_TRUE(prompt.refused);
  // Nothing new anywhere: no key file, and the keyring's key is the one item.
  EXPECT_FALSE(fs::exists(root_ / "config"));
  // Still locked, not absent: the item outlived the refusal.
  EXPECT_EQ(later->find(kInstallationKeyName)->standing, Finding::Standing::Locked);
}

TEST_F(SecretServiceTest, KeyInALockedKeyringIsReadOnceThePersonUnlocksIt) {
  start_prompter();
  if (HasFatalFailure() || IsSkipped()) return;
  start_keyring(true);
  if (HasFatalFailure() || IsSkipped()) return;
  auto fallback = make_key_file_store(root_ / "config");
  auto first = load_or_create_installation_key(*make_libsecret_store("/data/one"), *fallback);
  ASSERT_TRUE(first.ok()) << first.error().display();
  lock_login_keyring();

  // The wait is shortened to 1000 ms for ordinary calls only; the unlock prompt may take longer.
  auto later = make_libsecret_store("/data/one", std::chrono::milliseconds(1000));
  UnlockPrompt prompt;
  auto loading = std::async(std::launch::async, [&] {
    return load_or_create_installation_key(*later, *fallback, &prompt);
  });
  ASSERT_EQ(prompter_says(), "asked password");
  // The answer has to match the password start_keyring gave the daemon, or the keyring stays
  // locked.
  tell_prompter("answer test-password");
  auto key = loading.get();
  ASSERT_TRUE(key.ok()) << key.error().display();
  // Equal bytes show that the stored key was read and not a new one made after the unlock.
  EXPECT_EQ(key->bytes, first->bytes);
  EXPECT_EQ(key->source, KeySource::Primary);
  EXPECT_FALSE(prompt.refused);
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

// A Secret Service that holds its bus name but never replies: every call
// gives up after its wait and the installation key goes to the key file.
class SilentSecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("dbus-daemon") || !on_path("dbus-send") || access("/usr/bin/python3", X_OK) != 0) {
      VX_MISSING_COMPONENT("dbus-daemon, dbus-send or /usr/bin/python3 is not installed");
    }
    char pattern[] = "/tmp/vx-silent-ss-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("HOME", root_.c_str(), 1);

    int bus_in = -1;
    int bus_out = -1;
    const std::string config = std::string(VX_SOURCE_DIR) + "/tests/session-bus.conf";
    bus_pid_ = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
                     &bus_in, &bus_out);
    close(bus_in);
    std::string address = read_line(bus_out);
    close(bus_out);
    if (address.empty()) VX_MISSING_COMPONENT("a private session bus could not be started");
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    int fake_in = -1;
    int fake_out = -1;
    fake_pid_ =
        spawn({"/usr/bin/python3",
               std::string(VX_SOURCE_DIR) + "/tests/fakes/secret_service/silent_secret_service.py"},
              &fake_in, &fake_out);
    close(fake_in);
    // Waits for the fake to announce itself, so that the tests meet a service that stays silent
    // and not one that has yet to start.
    std::string ready = read_line(fake_out);
    close(fake_out);
    if (ready != "ready")
      VX_MISSING_COMPONENT("the silent Secret Service did not start (python3-dbus)");
  }

  void TearDown() override { stop_and_remove({fake_pid_, bus_pid_}, root_); }

  fs::path root_;
  pid_t bus_pid_ = -1;
  pid_t fake_pid_ = -1;
};

TEST_F(SilentSecretServiceTest, EachCallGivesUpAfterItsWait) {
  // The 200 ms given here reappears in the error text below, which ties the message to the wait
  // actually used.
  auto store = make_libsecret_store("/data/one", std::chrono::milliseconds(200));
  auto found = store->lookup("key");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(
      found.error().display(),
      "Internal error: Secret Service lookup failed: no Secret Service answered within 200 ms");
  auto stored = store->store("key", "value");
  ASSERT_FALSE(stored.ok());
  EXPECT_NE(stored.error().display().find("no Secret Service answered"), std::string::npos)
      << stored.error().display();
  // The store stays usable: a later call waits again, and again gives up.
  EXPECT_FALSE(store->lookup("key").ok());
}

TEST_F(SilentSecretServiceTest, KeyInTheKeyFileIsUsedWithoutAskingTheSecretService) {
  auto fallback = make_key_file_store(root_ / "config");
  // Put in place before loading, so the key file already has the answer when the Secret Service
  // might be consulted.
  ASSERT_TRUE(fallback->store(kInstallationKeyName, key_text(7)).ok());
  auto primary = make_libsecret_store("/data/one", std::chrono::milliseconds(1000));
  auto key = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(key.ok()) << key.error().display();
  EXPECT_EQ(key->source, KeySource::Fallback);
  // No fallback reason is given, because using a key already in the file is not a failure of the
  // primary.
  EXPECT_EQ(key->fallback_reason, FallbackReason::None);
  EXPECT_EQ(key->bytes[0], 7);
  // Asks the fake how many calls it has recorded. Checking the key alone would not do: a call that
  // timed out first could still end with the same key.
  EXPECT_EQ(output_of("dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets "
                      "/org/freedesktop/secrets com.kastorvin.test.Recorder.Calls"),
            "uint32 0");
}

TEST_F(SilentSecretServiceTest, InstallationKeyFallsBackToTheKeyFile) {
  // The variable is unset again before the first call, so the wait must be taken when the store is
  // made. One second shows up as 1000 ms in the error.
  setenv("VORMILEX_SECRET_SERVICE_WAIT_S", "1", 1);
  auto primary = make_libsecret_store("/data/one");
  unsetenv("VORMILEX_SECRET_SERVICE_WAIT_S");
  auto fallback = make_key_file_store(root_ / "config");
  auto key = load_or_create_installation_key(*primary, *fallback);
  ASSERT_TRUE(key.ok()) << key.error().display();
  EXPECT_EQ(key->source, KeySource::Fallback);
  EXPECT_NE(key->primary_error.find("no Secret Service answered within 1000 ms"), std::string::npos)
      << key->primary_error;
  // The new key must also be in the file, or the next run would make a different one.
  auto kept = fallback->lookup(kInstallationKeyName);
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(kept->has_value());
}

}  // namespace
}  // namespace vx::secret_store
