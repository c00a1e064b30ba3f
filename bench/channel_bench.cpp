// Sealing and opening of channel payloads against the bare libsodium calls,
// and one full sealed request and reply against the fake back end on
// loopback. Run from a Release build:
//   channel_bench --benchmark_out=channel.json --benchmark_out_format=json
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "channel/allinonehandling.hpp"
#include "channel/api_urls.hpp"
#include "channel/platform_id.hpp"
#include "support/fake_backend.hpp"
#include "channel/network_encrypt.hpp"
#include "channel/perform_key_exchange.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace {

// Times sealing and opening in pairs, once through libsodium directly and once through the channel
// functions, with the same key and the same generated text, so the difference within a pair is
// what the channel adds. The last benchmark sends whole requests instead and needs a Loopback,
// built on first use and kept until exit. Its setup runs in a fixed order: private folders,
// runtime, back end, platform id, then a key exchange whose result goes to NETWORKKEY. Only when
// all of that has worked is ready set, and the benchmark checks it before it starts timing.
constexpr const char* kKeyText = "Sl2dW6TOLeFyjjv0gDUPJeB-IclH0Z4zdvCbPB4WF0I";

std::string plaintext_of(std::size_t n) {
  // JSON-like printable text, as request payloads are.
  std::string s(n, 'a');
  // 7 and 26 share no factor, so the text runs through all 26 letters before it repeats: a, h, o,
  // v, c and so on.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

// Decodes kKeyText on the first call only; later calls return the same buffer, which keeps the
// decoding out of nearly all timed iterations. 43 characters of 6 bits make 258 bits, enough for
// the 32 bytes with 2 bits over.
unsigned char* key_bytes() {
  static unsigned char key[32];
  static bool done = [] {
    size_t len = 0;
    sodium_base642bin(key, sizeof key, kKeyText, 43, nullptr, &len, nullptr,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return true;
  }();
  (void)done;
  return key;
}

void BM_SealBareSodium(benchmark::State& state) {
  const std::string text = plaintext_of(static_cast<std::size_t>(state.range(0)));
  std::string out(text.size(), '\0');
  unsigned char nonce[12], tag[16];
  for (auto _ : state) {
    // A nonce must not be used twice under one key, so drawing a new one is part of the cost of
    // sealing and belongs inside the loop.
    randombytes_buf(nonce, sizeof nonce);
    // The detached form writes the 16-byte tag apart from the ciphertext, so out needs exactly the
    // length of the text.
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(
        reinterpret_cast<unsigned char*>(out.data()), tag, nullptr,
        reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0, nullptr,
        nonce, key_bytes());
    benchmark::DoNotOptimize(out.data());
  }
  // Iterations times text size lets the library report bytes per second, which makes the two sizes
  // comparable.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SealChannel(benchmark::State& state) {
  const std::string text = plaintext_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto sealed = vx::seal_with_key_text(kKeyText, text);
    benchmark::DoNotOptimize(sealed);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenBareSodium(benchmark::State& state) {
  const std::string text = plaintext_of(static_cast<std::size_t>(state.range(0)));
  std::string sealed(text.size(), '\0'), out(text.size(), '\0');
  unsigned char nonce[12], tag[16];
  // Sealed once outside the loop, so that only opening is timed; each iteration opens the same
  // ciphertext with the same nonce and tag.
  randombytes_buf(nonce, sizeof nonce);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(
      reinterpret_cast<unsigned char*>(sealed.data()), tag, nullptr,
      reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0, nullptr, nonce,
      key_bytes());
  for (auto _ : state) {
    int rc = crypto_aead_chacha20poly1305_ietf_decrypt_detached(
        reinterpret_cast<unsigned char*>(out.data()), nullptr,
        reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(), tag, nullptr, 0,
        nonce, key_bytes());
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenChannel(benchmark::State& state) {
  const std::string text = plaintext_of(static_cast<std::size_t>(state.range(0)));
  const std::string sealed = *vx::seal_with_key_text(kKeyText, text);
  for (auto _ : state) {
    auto opened = vx::open_with_key_text(kKeyText, sealed);
    // A failed open marks the run as an error, so its time is not reported as a result.
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SealBareSodium)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_SealChannel)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_OpenBareSodium)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_OpenChannel)->Arg(1024)->Arg(64 * 1024);

// ---- one sealed request and reply on loopback

struct Loopback {
  std::filesystem::path home;
  std::shared_ptr<vx::Runtime> runtime;
  std::unique_ptr<vx::testing::FakeBackend> backend;
  bool ready = false;

  // The back end is stopped before its folders are deleted, while the runtime member is still
  // alive. The home is empty when no folder was made, and the error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~Loopback() {
    backend.reset();
    std::error_code ec;
    if (!home.empty()) std::filesystem::remove_all(home, ec);
  }
};

// Puts the task's result in an optional. Callers take it out again with the leading * on block_on
// and then test the result itself for failure.
template <class T>
vx::Task<std::optional<T>> wrap(vx::Task<T> task) {
  co_return co_await std::move(task);
}

// Each early return leaves ready false, and the destructor still clears away what had been set up
// by then.
void start_loopback(Loopback& l) {
  // mkdtemp replaces the six X characters in place, so the path must be a writable string; home is
  // set only after that has succeeded.
  std::string templ = (std::filesystem::temp_directory_path() / "vx-channel-bench-XXXXXX").string();
  if (!mkdtemp(templ.data())) return;
  l.home = templ;
  // The log writer must not touch the real data folder.
  for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    // Done before the runtime and the back end are created, so that what they run already finds
    // the temporary folders.
    std::filesystem::create_directories(l.home / v);
    setenv(v, (l.home / v).c_str(), 1);
  }
  l.runtime = std::make_shared<vx::Runtime>(2, 4);
  vx::set_runtime_handle(l.runtime);
  l.backend = vx::testing::FakeBackend::start();
  if (!l.backend) return;
  vx::PLATFORMID.write("BenchPlatformId0123456789abcdefgh");
  auto key = *l.runtime->block_on(wrap(vx::perform_key_exchange()));
  if (!key) return;
  vx::NETWORKKEY.write(*key);
  l.ready = true;
}

Loopback& loopback() {
  static Loopback lb;
  // The comma expression runs the setup once, on the first call, and yields true. A failed setup
  // is not tried again; later calls get the same Loopback with ready still false.
  static const bool started = (start_loopback(lb), true);
  (void)started;
  return lb;
}

void BM_SealedRoundTripLoopback(benchmark::State& state) {
  Loopback& lb = loopback();
  if (!lb.ready) {
    state.SkipWithError("fake back end did not start");
    return;
  }
  const std::string url = vx::API_URLS->usercheck;
  for (auto _ : state) {
    auto reply = *lb.runtime->block_on(
        wrap(vx::allinonehandling_text(url, R"({"mobileno":"5551234"})", std::nullopt)));
    if (!reply) state.SkipWithError(reply.error().text().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
// Real time is used because the calling thread mostly waits in block_on, and its CPU time would
// leave out that wait.
BENCHMARK(BM_SealedRoundTripLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
