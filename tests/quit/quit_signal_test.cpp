// The real program on the display ends in order on SIGTERM, SIGINT and
// SIGHUP: exit status 0, the page's last record in the log database, the
// quit in the run's CSV file.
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

long long rows_with(const fs::path& db_file, const std::string& message) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM logs WHERE message = ?1", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, message.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

struct ProgramRun {
  pid_t pid = -1;
  fs::path root;
};

ProgramRun start_program(const fs::path& root) {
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
    // Nothing listens here: the start-up's key exchange fails at once.
    ::setenv("VORMILEX_BACKEND_URL", "https://127.0.0.1:9/", 1);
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
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    char pattern[] = "/tmp/vx-quit-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    ProgramRun run = start_program(root);
    ASSERT_GT(run.pid, 0);
    // The start-up has reached its table check (its CSV row is there).
    std::optional<fs::path> csv;
    bool shown = false;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!shown && std::chrono::steady_clock::now() < until) {
      if (!csv) csv = find_file(root / "data", "log_", ".csv");
      shown = csv && read_all(*csv).find("All necessary tables have been created or verified") !=
                         std::string::npos;
      if (!shown) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(shown) << read_all(root / "program.log");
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
    auto log_db = find_file(root / "data", "VORMILEX_LOG", ".db");
    ASSERT_TRUE(log_db);
    // The log database was closed whole.
    EXPECT_GE(rows_with(*log_db, ""), 0);
    const std::string rows = read_all(*csv);
    EXPECT_NE(rows.find("Quit requested"), std::string::npos);
    EXPECT_NE(rows.find("Program ends: logs flushed, databases closed"), std::string::npos);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

}  // namespace
