// What logging costs: the caller's side of one write_log_record call, and how
// many records per second reach the run's CSV file and the `logs` table.
// The logger's console lines go to /dev/null; the report is on stderr.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/folders/folders.hpp"
#include "logger/log_writer.hpp"
#include "logger/logger_state.hpp"
#include "logger/write_log_record.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace {

namespace fs = std::filesystem;

struct BenchRun {
  fs::path root;
  std::shared_ptr<vx::Runtime> runtime;

  BenchRun() {
    std::string pattern = (fs::temp_directory_path() / "vx_logger_bench_XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "Downloads");
    vx::folders::set_folder_override(root / "data", root / "Downloads");
    runtime = std::make_shared<vx::Runtime>(4, 4);
    vx::set_runtime_handle(runtime);
    (void)vx::logger_init_blocking();
  }
  ~BenchRun() {
    vx::logger::testing::wait_until_written(std::chrono::seconds(60));
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

BenchRun& bench_run() {
  static BenchRun run;
  return run;
}

nlohmann::json sample_object() { return nlohmann::json{{"error", "Database error: busy"}}; }

void BM_WriteLogRecordCall(benchmark::State& state) {
  bench_run();
  const bool with_object = state.range(0) != 0;
  std::uint32_t line = 0;
  for (auto _ : state) {
    if (with_object) {
      vx::write_log_record("db_crud: read_app_settings called", vx::LogLevel::Error,
                           sample_object(), "src/database/db_crud", ++line);
    } else {
      vx::write_log_record("db_crud: read_app_settings called", std::nullopt, std::nullopt,
                           "src/database/db_crud", ++line);
    }
    // Keep the writer's queue from growing without bound between samples.
    if ((line & 0x3FFF) == 0) {
      state.PauseTiming();
      vx::logger::testing::wait_until_written(std::chrono::seconds(60));
      state.ResumeTiming();
    }
  }
  vx::logger::testing::wait_until_written(std::chrono::seconds(60));
}
BENCHMARK(BM_WriteLogRecordCall)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The median and the 99th percentile of single calls, each timed on its own.
void BM_WriteLogRecordCallLatency(benchmark::State& state) {
  bench_run();
  constexpr int kCalls = 20000;
  std::vector<double> ns(kCalls);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      vx::write_log_record("front_commands exportlogs called", std::nullopt, std::nullopt,
                           "src/front_commands", static_cast<std::uint32_t>(i));
      auto t1 = std::chrono::steady_clock::now();
      ns[i] = std::chrono::duration<double, std::nano>(t1 - t0).count();
    }
    state.PauseTiming();
    vx::logger::testing::wait_until_written(std::chrono::seconds(60));
    std::sort(ns.begin(), ns.end());
    state.counters["median_ns"] = ns[kCalls / 2];
    state.counters["p99_ns"] = ns[kCalls * 99 / 100];
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WriteLogRecordCallLatency)->Iterations(5)->Unit(benchmark::kMillisecond);

// Records handed over and written, flushed, to the run's CSV file.
void BM_RecordsToCsvFile(benchmark::State& state) {
  bench_run();
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      vx::write_log_record(
          "lib logout called", std::nullopt,
          i % 4 == 0 ? std::optional<nlohmann::json>(sample_object()) : std::nullopt, "src/lib",
          static_cast<std::uint32_t>(i));
    }
    vx::logger::testing::wait_until_written(std::chrono::seconds(60));
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_RecordsToCsvFile)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pages' records through the buffer into the `logs` table (batches of 10,
// one transaction each).
void BM_PageRecordsToLogDatabase(benchmark::State& state) {
  bench_run();
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      vx::LogMessage m;
      m.message = "settings page export clicked";
      m.level = vx::LogLevel::Info;
      m.file = "settings.js";
      m.lineno = static_cast<std::uint32_t>(i);
      m.is_prod = true;
      vx::enqueue_log_record(std::move(m));
    }
    vx::logger::testing::wait_until_written(std::chrono::seconds(120));
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PageRecordsToLogDatabase)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The logger prints every record; keep the report readable.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
