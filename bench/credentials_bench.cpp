// A credential fetch of 10,000 sealed records from the fake back end on
// loopback: the sealed round trip, the reading of the reply and the mirror
// replace in the main database. Run from a Release build:
//   credentials_bench --benchmark_out=credentials.json --benchmark_out_format=json
// Counters: peak_rss_MB is the process's peak resident size after the runs,
// rss_growth_MB how far the runs raised it above the peak before them.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "channel/platform_id.hpp"
#include "flows/credentials/credential_fetch.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "storage/lib/db_pool.hpp"
#include "storage/lib/schema.hpp"
#include "session/session_state.hpp"
#include "support/fake_backend.hpp"
#include "channel/perform_key_exchange.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace {

constexpr std::size_t kCredentials = 10000;
constexpr const char* kMobile = "+15550100";
constexpr const char* kToken = "tok-bench";

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// A sealed record as the pages make them: about 300 characters of Base64.
std::string sealed_text(std::size_t i) {
  std::string text = "v1." + std::to_string(i) + ".";
  while (text.size() < 300) text += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODk";
  return text;
}

std::vector<vx::ApiCredentialsStructure> credential_list() {
  std::vector<vx::ApiCredentialsStructure> list;
  list.reserve(kCredentials);
  for (std::size_t i = 0; i < kCredentials; ++i) {
    list.push_back(
        {"cred-" + std::to_string(i), sealed_text(i), static_cast<std::uint16_t>(i % 3)});
  }
  return list;
}

std::string reply_text() {
  vx::DecryptedCredentialsApi reply;
  reply.hascredentials = true;
  reply.message = "credentials";
  reply.credentials = credential_list();
  return vx::decrypted_credentials_api_to_json(reply);
}

template <class T>
vx::Task<std::optional<T>> wrap(vx::Task<T> task) {
  co_return co_await std::move(task);
}

struct Loopback {
  std::filesystem::path home;
  std::shared_ptr<vx::Runtime> runtime;
  std::unique_ptr<vx::testing::FakeBackend> backend;
  std::string reply;
  bool ready = false;

  ~Loopback() {
    backend.reset();
    vx::db::reset_db_pool_for_tests();
    std::error_code ec;
    if (!home.empty()) std::filesystem::remove_all(home, ec);
  }
};

void start_loopback(Loopback& l) {
  if (sodium_init() < 0) return;
  std::string templ = (std::filesystem::temp_directory_path() / "vx-creds-bench-XXXXXX").string();
  if (!mkdtemp(templ.data())) return;
  l.home = templ;
  // The database and the log writer stay out of the real home.
  setenv("HOME", l.home.c_str(), 1);
  for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    std::filesystem::create_directories(l.home / v);
    setenv(v, (l.home / v).c_str(), 1);
  }
  l.runtime = std::make_shared<vx::Runtime>(4, 4);
  vx::set_runtime_handle(l.runtime);
  l.backend = vx::testing::FakeBackend::start();
  if (!l.backend) return;
  {
    auto locked = vx::db::lock_db_pool();
    if (!locked.pool()) return;
    auto connection = locked.pool()->get();
    if (!connection.ok() || !vx::db::create_tables(connection->handle()).ok()) return;
  }
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  std::string key_text(sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                       '\0');
  sodium_bin2base64(key_text.data(), key_text.size(), key, sizeof key,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  key_text.resize(key_text.find('\0'));
  vx::PLATFORMID.write("creds-bench-platform");
  vx::NETWORKKEY.write(key_text);
  l.backend->set_session_key("creds-bench-platform", key_text);
  l.backend->add_account({{"mobileno", kMobile}, {"pass", "p"}, {"token", kToken}});
  vx::session::set_user_token(kToken);
  l.reply = reply_text();
  l.ready = true;
}

Loopback& loopback() {
  static Loopback lb;
  static const bool started = (start_loopback(lb), true);
  (void)started;
  return lb;
}

// getcredentials end to end: the back end answers 10,000 records (about 3.4 MB
// of reply text before sealing) and the mirror is replaced by them.
void BM_GetCredentials10k(benchmark::State& state) {
  Loopback& lb = loopback();
  if (!lb.ready) {
    state.SkipWithError("fake back end or database did not start");
    return;
  }
  const double before = peak_rss_mb();
  for (auto _ : state) {
    state.PauseTiming();
    lb.backend->reset();
    lb.backend->script("getcredentials",
                       nlohmann::json::array({{{"mode", "payload_text"}, {"text", lb.reply}}}));
    state.ResumeTiming();
    auto reply = *lb.runtime->block_on(wrap(vx::credentials_processing::getcredentials(vx::login::LoginEnv{}, kMobile)));
    if (!reply) {
      state.SkipWithError(reply.error().text().c_str());
      break;
    }
    if (reply->credentials.size() != kCredentials) {
      state.SkipWithError("short reply");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.counters["rss_growth_MB"] = peak_rss_mb() - before;
  state.counters["reply_MB"] = static_cast<double>(lb.reply.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_GetCredentials10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The mirror replace alone: one transaction of a delete and 10,000 inserts.
void BM_MirrorReplace10k(benchmark::State& state) {
  Loopback& lb = loopback();
  if (!lb.ready) {
    state.SkipWithError("database did not start");
    return;
  }
  const auto list = credential_list();
  for (auto _ : state) {
    auto done = vx::db_crud::blocking::update_encryptedcredentials(list);
    if (!done) {
      state.SkipWithError(done.error().display().c_str());
      break;
    }
  }
}
BENCHMARK(BM_MirrorReplace10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
