// The real program on the display ends in order on SIGTERM, SIGINT and
// SIGHUP: exit status 0, the page's last record in the log database, the
// quit in the run's CSV file. The fake back end answers the start-up, so the
// main window's page runs and logs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_backend.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<fs::path> find_file(const fs::path& root, const std::string& prefix,
                                  const std::string& suffix) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return it->path();
  }
  return std::nullopt;
}

// The newest row of the log database.
struct LastRow {
  long long rows = -1;  // -1: the database or its table cannot be read
  long long id = 0;
  std::string message, integrity;
};

LastRow last_row(const fs::path& db_file) {
  LastRow out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 2000);
  auto text = [](sqlite3_stmt* st, int i) {
    auto* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM logs", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out.rows = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  st = nullptr;
  if (out.rows > 0 &&
      sqlite3_prepare_v2(db, "SELECT id, message FROM logs ORDER BY id DESC LIMIT 1", -1, &st,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    out.id = sqlite3_column_int64(st, 0);
    out.message = text(st, 1);
  }
  sqlite3_finalize(st);
  st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out.integrity = text(st, 0);
  sqlite3_finalize(st);
  st = nullptr;
  sqlite3_close(db);
  return out;
}

struct ProgramRun {
  pid_t pid = -1;
  fs::path root;
};

ProgramRun start_program(const fs::path& root, const vx::testing::FakeBackend& backend) {
  for (const char* d : {"data", "config", "cache", "home"}) fs::create_directories(root / d);
  const std::string program = std::string(VX_BINARY_DIR) + "/app/vormilex-desktop";
  ProgramRun run{::fork(), root};
  if (run.pid == 0) {
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    // No session bus: no hand-over to another instance of any other test.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
    // Every outside service is the fake back end on loopback.
    const std::string base = backend.base_url();
    ::setenv("VORMILEX_BACKEND_URL", base.c_str(), 1);
    ::setenv("VORMILEX_CA_BUNDLE", backend.ca_file().c_str(), 1);
    ::setenv("VORMILEX_IP_ECHO_URL", backend.ip_echo_url().c_str(), 1);
    ::setenv("VORMILEX_FAVICON_URL", (base + "favicon/").c_str(), 1);
    ::setenv("VORMILEX_CHAT_URL", (base + "chat").c_str(), 1);
    ::setenv("VORMILEX_UPDATE_HOST", ("127.0.0.1:" + std::to_string(backend.port())).c_str(), 1);
    ::setenv("VORMILEX_REPORT_PAGE_LOADS", "1", 1);
    // The program loads GTK and WebKit: their caches are not leaks.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1", 1);
    ::chdir(root.c_str());
    int out = ::open((root / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return run;
}

// The exit status, or none when the program did not end in time.
std::optional<int> wait_exit(pid_t pid, std::chrono::seconds max) {
  const auto until = std::chrono::steady_clock::now() + max;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

TEST(QuitSignal, EndsInOrderWithTheLastPageRecordInTheLogDatabase) {
  if (std::getenv("DISPLAY") == nullptr) {
    if (std::getenv("CI") != nullptr) FAIL() << "no display under CI";
    GTEST_SKIP() << "no display";
  }
  auto backend = vx::testing::FakeBackend::start();
  ASSERT_TRUE(backend);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    char pattern[] = "/tmp/vx-quit-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    ProgramRun run = start_program(root, *backend);
    ASSERT_GT(run.pid, 0);
    // The main window's page has loaded and one of its records has reached
    // the log database.
    std::optional<fs::path> log_db;
    LastRow before;
    const auto until = std::chrono::steady_clock::now() + 90s;
    while (before.rows <= 0 && std::chrono::steady_clock::now() < until) {
      if (!log_db) log_db = find_file(root / "data", "VORMILEX_LOG", ".db");
      if (log_db && read_all(root / "program.log").find("page-loaded main") != std::string::npos)
        before = last_row(*log_db);
      if (before.rows <= 0) std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(before.rows, 0) << read_all(root / "program.log");
    ASSERT_EQ(::kill(run.pid, sig), 0);
    auto status = wait_exit(run.pid, 20s);
    if (!status) {
      ::kill(run.pid, SIGKILL);
      ::waitpid(run.pid, nullptr, 0);
      FAIL() << "the program did not end\n" << read_all(root / "program.log");
    }
    EXPECT_TRUE(WIFEXITED(*status)) << read_all(root / "program.log");
    if (WIFEXITED(*status)) {
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    // The log database was closed whole and its last record is a page's:
    // the one seen before the signal, or one written after it by the flush
    // of the quit.
    const LastRow after = last_row(*log_db);
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_GE(after.rows, before.rows);
    EXPECT_GE(after.id, before.id);
    EXPECT_FALSE(after.message.empty());
    RecordProperty(std::string("last_record_") + ::strsignal(sig), after.message);
    auto csv = find_file(root / "data", "log_", ".csv");
    ASSERT_TRUE(csv);
    const std::string rows = read_all(*csv);
    EXPECT_NE(rows.find("Quit requested"), std::string::npos);
    EXPECT_NE(rows.find("Program ends: logs flushed, databases closed"), std::string::npos);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

}  // namespace
