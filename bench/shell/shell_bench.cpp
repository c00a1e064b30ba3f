// Desktop shell figures, run by hand under a display (xvfb-run + dbus-run-session)
// from a Release build:
//   BM_AssetLoad         decompressing a page of the asset store per request
//   BM_BridgeRoundTrip   1000 sequential page commands; p50/p99 of the time
//                        between one call reaching the native side and the
//                        next (answer back to the page + its next call)
//   BM_ExecToSplashLoad  exec of a fresh process to its splash page's load event
//   BM_TwoWindowPss      PSS of a process with two loaded windows and its
//                        WebKit processes (the memory recipe in force)
#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/linux/linux_app.hpp"

using namespace vx::shell;
using Clock = std::chrono::steady_clock;

namespace {

// Together with the process id this makes each identifier distinct, for example "rt4711n1" and
// then "rt4711n2", so apps of the parent and its children do not share one.
int g_counter = 0;

LinuxAppOptions options(const char* what) {
  LinuxAppOptions o;
  o.info.identifier = std::string("com.kastorvin.vormilex.bench.") + what +
                      std::to_string(::getpid()) + "n" + std::to_string(++g_counter);
  o.single_instance = false;
  return o;
}

WindowConfig page(const char* label, const char* file) {
  WindowConfig c;
  c.label = label;
  c.url = WindowUrl::app(file);
  c.title = "Vormilex Desktop";
  c.width = 800;
  c.height = 600;
  return c;
}

// Tells the native side when the page has loaded.
const char* kReportLoad =
    "window.addEventListener('load', function () {"
    "  window.__vormilex__.invoke('loaded', {}); });";

// The store is built outside the loop, so only load is timed.
void BM_AssetLoad(benchmark::State& state) {
  AssetStore store;
  for (auto _ : state) {
    auto a = store.load("/index.html");
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_AssetLoad);

// Nearest rank over a sorted copy, with p from 0 to 1; the caller's vector keeps its order. For
// 999 gaps, p = 0.99 gives 0.99 * 998 + 0.5 = 988.52, so index 988. An empty input gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Runs a whole app whose page makes the calls, and records when each one arrives. The gaps of all
// iterations are pooled before the percentiles are taken.
void BM_BridgeRoundTrip(benchmark::State& state) {
  constexpr int kCalls = 1000;
  std::vector<double> gaps_us;
  for (auto _ : state) {
    AppPtr app = make_linux_app(options("rt"));
    std::mutex m;
    std::vector<Clock::time_point> arrivals;
    std::atomic<bool> done{false};
    app->set_invoke_handler([&](Invocation inv) {
      if (inv.command == "ping") {
        std::lock_guard lock(m);
        // The time is taken before the reply, so a gap covers the answer and the page's next call.
        arrivals.push_back(Clock::now());
        inv.reply.resolve(inv.args);
        return true;
      }
      if (inv.command == "done") {
        inv.reply.resolve(nullptr);
        done = true;
        app->exit(0);
        return true;
      }
      return false;
    });
    WindowConfig c = page("main", "index.html");
    // Each ping is awaited before the next is sent, so calls never overlap, and "done" goes out
    // only after the last ping was answered.
    c.init_scripts.push_back(
        "window.addEventListener('load', async function () {"
        "  for (let i = 0; i < " +
        std::to_string(kCalls) +
        "; i++) await window.__vormilex__.invoke('ping', {i: i});"
        "  await window.__vormilex__.invoke('done', {}); });");
    // The hook refers to locals of this iteration, which stay alive because run is called in the
    // same scope.
    app->set_setup_hook([&]() -> vx::Result<vx::Unit, std::string> {
      auto w = app->create_window(c);
      if (!w) return vx::err(w.error().message);
      return vx::Unit{};
    });
    app->run({"shell_bench"});
    // The app can also end early, for example when the window could not be created, so both the
    // flag and the count are checked before the gaps are used.
    if (!done || arrivals.size() != kCalls) {
      state.SkipWithError("the page did not finish its calls");
      return;
    }
    // Starts at 1 because a gap needs a predecessor: 1000 arrivals give 999 gaps.
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      gaps_us.push_back(
          std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
    }
  }
  state.counters["p50_us"] = percentile(gaps_us, 0.50);
  state.counters["p99_us"] = percentile(gaps_us, 0.99);
}
BENCHMARK(BM_BridgeRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// Child modes: the process under measurement.
int child_main(const std::string& mode) {
  AppPtr app = make_linux_app(options(mode.c_str()));
  // Any mode other than --splash-child means two windows.
  int windows = mode == "--splash-child" ? 1 : 2;
  std::atomic<int> loaded{0};
  app->set_invoke_handler([&](Invocation inv) {
    if (inv.command != "loaded") return false;
    inv.reply.resolve(nullptr);
    // The increment returns the new count, so the line is printed once, by the load that completes
    // the set.
    if (++loaded == windows) {
      std::printf("loaded\n");
      // Standard output is a pipe here and therefore fully buffered; without the flush the parent
      // would keep waiting in wait_line.
      std::fflush(stdout);
      // The splash child is finished once loaded. The two-window child has to stay alive while the
      // parent reads its memory.
      if (windows == 1) app->exit(0);
    }
    return true;
  });
  app->set_setup_hook([&]() -> vx::Result<vx::Unit, std::string> {
    WindowConfig splash = page("splashscreen", "splashscreen.html");
    splash.init_scripts.push_back(kReportLoad);
    if (auto w = app->create_window(splash); !w) return vx::err(w.error().message);
    if (windows == 2) {
      WindowConfig main = page("main", "index.html");
      main.init_scripts.push_back(kReportLoad);
      if (auto w = app->create_window(main); !w) return vx::err(w.error().message);
      // Ends when the parent closes our standard input.
      std::thread([&app]() {
        char buf[16];
        // Input is discarded; read returns 0 once the parent has closed its end, and that ends the
        // loop.
        while (::read(0, buf, sizeof buf) > 0) {
        }
        app->exit(0);
      }).detach();
    }
    return vx::Unit{};
  });
  return app->run({"shell_bench"});
}

// The defaults stand for a child that never started. wait_line and end_child check for them, so a
// failed spawn can be passed to both.
struct Child {
  GPid pid = 0;
  int in = -1;
  FILE* out = nullptr;
};

Child spawn_child(const char* mode) {
  Child c;
  // The child runs this same binary, and main picks the child mode from its argument.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), const_cast<char*>(mode), nullptr};
  int out_fd = -1;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exit status for the waitpid in end_child. Standard error is not
  // piped, so the child writes to the parent's.
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                &c.pid, &c.in, &out_fd, nullptr, &error)) {
    g_clear_error(&error);
    return c;
  }
  // The stream takes over the descriptor, so the fclose in end_child closes it as well.
  c.out = fdopen(out_fd, "r");
  return c;
}

// Skips other output until the expected line comes. fgets keeps the newline, so expected must end
// in one. Returns false when the child closes its output without having printed it.
bool wait_line(Child& c, const char* expected) {
  char line[256];
  while (c.out != nullptr && std::fgets(line, sizeof line, c.out) != nullptr) {
    if (std::strcmp(line, expected) == 0) return true;
  }
  return false;
}

void end_child(Child& c) {
  // This has to come before waitpid, because end of input is what makes the two-window child exit.
  if (c.in >= 0) ::close(c.in);
  if (c.out != nullptr) std::fclose(c.out);
  int status = 0;
  // The check on pid matters because waitpid with 0 would wait for any child in the process group.
  if (c.pid > 0 && ::waitpid(c.pid, &status, 0) < 0) ::kill(c.pid, SIGKILL);
}

void BM_ExecToSplashLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto start = Clock::now();
    Child c = spawn_child("--splash-child");
    bool ok = wait_line(c, "loaded\n");
    // Taken before end_child, so the child's shutdown is not part of the figure.
    auto end = Clock::now();
    end_child(c);
    if (!ok) {
      state.SkipWithError("the splash page did not load");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_ExecToSplashLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reads lines such as "Pss: 1234 kB" and returns 1234. The colon in the comparison keeps keys like
// "Pss_Anon:" from matching. Returns 0 if the file cannot be read, for instance when the process
// has gone.
std::uint64_t pss_kb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  std::uint64_t value = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    s >> key >> value;
    if (key == "Pss:") return value;
  }
  return 0;
}

// The process and every process below it (WebKit's web and network ones).
std::set<int> process_tree(int root) {
  std::set<int> tree{root};
  // Scans /proc again until a pass adds nothing, because a child may be listed before its parent
  // is known to be in the tree.
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      std::string name = e.path().filename().string();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::ifstream stat(e.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      // The command name stands in parentheses and may itself hold spaces or ")", so parsing
      // starts after the last one. "812 (my app) S 790" leaves "S 790", the state and the parent
      // id.
      std::size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char st;
      int ppid = 0;
      rest >> st >> ppid;
      int pid = std::stoi(name);
      // Only a new pid counts as growth; otherwise the outer loop would never end.
      if (tree.count(ppid) && !tree.count(pid)) {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  return tree;
}

void BM_TwoWindowPss(benchmark::State& state) {
  for (auto _ : state) {
    Child c = spawn_child("--pss-child");
    bool ok = wait_line(c, "loaded\n");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let start-up settle
    std::uint64_t total = 0;
    int processes = 0;
    for (int pid : process_tree(c.pid)) {
      // PSS divides shared pages among the processes that map them, so adding it up does not count
      // those pages several times.
      total += pss_kb(pid);
      ++processes;
    }
    // Comes after the measurement, since the process tree exists only while the child runs.
    end_child(c);
    if (!ok) {
      state.SkipWithError("the pages did not load");
      return;
    }
    state.counters["pss_MB"] = static_cast<double>(total) / 1024.0;
    state.counters["processes"] = processes;
  }
}
BENCHMARK(BM_TwoWindowPss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The child modes are handled before benchmark::Initialize, so their argument never reaches the
  // benchmark library.
  if (argc == 2 &&
      (std::strcmp(argv[1], "--splash-child") == 0 || std::strcmp(argv[1], "--pss-child") == 0)) {
    return child_main(argv[1]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
