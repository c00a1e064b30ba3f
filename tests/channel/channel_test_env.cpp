/*
 * Gives the channel tests one runtime, one fake back end and private XDG folders in a temporary
 * home, built before the first test and taken down after the last. The globals are plain shared
 * state without a lock: the restart thread replaces g_backend, so join_restart must run before a
 * test uses backend() again.
 */
#include "channel/channel_test_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/runtime/runtime_handle.hpp"

namespace vx::channel_test {
namespace {

std::shared_ptr<Runtime> g_runtime;
std::unique_ptr<testing::FakeBackend> g_backend;
std::filesystem::path g_home;
std::thread g_restart;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string templ =
        (std::filesystem::temp_directory_path() / "vx-channel-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    g_home = templ;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
      std::filesystem::create_directories(g_home / v);
      // Set before the runtime and the back end start, so that code they run sees the private
      // folders.
      setenv(v, (g_home / v).c_str(), 1);
    }
    std::filesystem::create_directories(g_home / "certs");
    g_runtime = std::make_shared<Runtime>(4, 8);
    set_runtime_handle(g_runtime);
    testing::FakeBackend::Options options;
    options.cert_dir = (g_home / "certs").string();
    options.set_environment = false;
    g_backend = testing::FakeBackend::start(options);
    ASSERT_TRUE(g_backend);
    setenv("VORMILEX_BACKEND_URL", g_backend->base_url().c_str(), 1);
    setenv("VORMILEX_CA_BUNDLE", g_backend->ca_file().c_str(), 1);
    // Generous for a busy machine; the tests of a hanging back end lower the
    // total time-out to one second themselves.
    setenv("VORMILEX_TIMEOUT_S", "10", 1);
    setenv("VORMILEX_CONNECT_TIMEOUT_S", "5", 1);
  }
  void TearDown() override {
    // The thread assigns g_backend, so it has to end before the reset; destroying a joinable
    // std::thread would also end the process.
    join_restart();
    g_backend.reset();
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
  }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

Runtime& runtime() { return *g_runtime; }
testing::FakeBackend& backend() { return *g_backend; }

void restart_backend_later(std::chrono::milliseconds down_for) {
  // Read before stop(), so that the new instance can ask for the same port.
  const std::uint16_t port = g_backend->port();
  g_backend->stop();
  g_restart = std::thread([port, down_for] {
    std::this_thread::sleep_for(down_for);
    testing::FakeBackend::Options options;
    options.port = port;
    options.cert_dir = (g_home / "certs").string();
    options.set_environment = false;
    g_backend = testing::FakeBackend::start(options);
  });
}

void join_restart() {
  if (g_restart.joinable()) g_restart.join();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer from getenv. An unset variable leaves
  // old_ empty, and the destructor then unsets it again.
  if (const char* old = std::getenv(name)) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

}  // namespace vx::channel_test
