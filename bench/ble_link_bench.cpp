// A finger check through the key link (passviewauthcommand's frame written
// over the BlueZ layer to its "authresponse" event) against the bare
// sdbus-c++ round trip on the same fake BlueZ: WriteValue of the same frame
// to a second simulated key, to the notification that answers it. The two
// alternate within one loop, so both meet the same machine load, and the
// bare key's notifications never reach the link (it hears only its own key).
// Run from a Release build:
//   ble_link_bench --benchmark_out=ble.json --benchmark_out_format=json
// It reports p50_us and p99_us of each and the ratio of the p50s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "flows/device_registration/registered_device.hpp"
#include "session/session_state.hpp"
#include "platform/ble/bluez/bluez_central.hpp"
#include "support/block_on_task.hpp"
#include "support/fake_bluez.hpp"
#include "support/link_capture.hpp"

namespace {

constexpr const char* kKey = "C0:FF:EE:00:00:01";
constexpr const char* kBareKey = "C0:FF:EE:00:00:02";
constexpr const char* kBarePath = "/org/bluez/hci0/dev_C0_FF_EE_00_00_02";
constexpr const char* kUart = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";

struct World {
  std::unique_ptr<vx::test_support::FakeBluez> bluez;
  std::unique_ptr<vx::test_support::LinkCapture> capture;
};

World& world() {
  static World* w = [] {
    auto* w = new World;
    w->bluez = vx::test_support::FakeBluez::start();
    // The bus and the fake end with the program.
    std::atexit([] { world().bluez.reset(); });
    for (const char* address : {kKey, kBareKey}) {
      w->bluez->control({{"op", "add_device"},
                         {"address", address},
                         {"name", std::string(address) == kKey ? "vrx-2A41" : "bench-bare"},
                         {"services", {kUart}},
                         {"enrolled", {1}},
                         {"touch", 1},
                         {"reply_delay_ms", 0}});
    }
    w->capture = std::make_unique<vx::test_support::LinkCapture>();
    w->capture->make_central = [] { return vx::ble::create_bluez_central(); };
    vx::bluetooth_processing::set_registered_device(
        vx::bluetooth_processing::DeviceRecord{"vrx-2A41", "vrx-2A41"});
    vx::session::set_user_token("bench-token");
    vx::session::set_user_mobileno("5550000");
    w->capture->renew({std::chrono::milliseconds(600000), std::chrono::milliseconds(10)});
    vx::test_support::block_on_task(*vx::get_runtime_handle(), vx::bluetooth::init());
    vx::bluetooth::connecttodevice();
    w->capture->wait_events("bluetoothevent", 2, 20000);
    // Someone else's connection: the link leaves it alone.
    w->bluez->control({{"op", "connect_external"}, {"address", kBareKey}});
    return w;
  }();
  return *w;
}

// The bare client: its own connection and loop thread, notified by the
// bare key's notify characteristic.
class BareClient {
 public:
  explicit BareClient(const std::string& bus_address)
      : connection_(sdbus::createSessionBusConnectionWithAddress(bus_address)) {
    const std::string service = std::string(kBarePath) + "/service0010";
    slot_ = connection_->addMatch(
        "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
        "path='" +
            service + "/char0013'",
        [this](sdbus::Message&) {
          {
            std::lock_guard lock(mutex_);
            ++notes_;
          }
          cv_.notify_one();
        });
    connection_->enterEventLoopAsync();
    tx_ = sdbus::createProxy(*connection_, "org.bluez", service + "/char0013");
    tx_->callMethod("StartNotify").onInterface("org.bluez.GattCharacteristic1");
    rx_ = sdbus::createProxy(*connection_, "org.bluez", service + "/char0011");
  }
  ~BareClient() { connection_->leaveEventLoop(); }

  // One WriteValue to its notification; false after 5 s without one.
  bool round_trip() {
    int before;
    {
      std::lock_guard lock(mutex_);
      before = notes_;
    }
    rx_->callMethod("WriteValue")
        .onInterface("org.bluez.GattCharacteristic1")
        .withArguments(frame_, options_);
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return notes_ > before; });
  }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  sdbus::Slot slot_;
  std::unique_ptr<sdbus::IProxy> tx_;
  std::unique_ptr<sdbus::IProxy> rx_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int notes_ = 0;
  const std::vector<std::uint8_t> frame_{':', '0', '3', ',', '0', '0', ',', '0', '3', '@'};
  const std::map<std::string, sdbus::Variant> options_{
      {"type", sdbus::Variant(std::string("request"))}};
};

bool link_check(World& w) {
  w.capture->clear_events();
  vx::bluetooth::passviewauthcommand();
  return w.capture->wait_events("bluetoothevent", 1, 5000);
}

double percentile(std::vector<double> us, std::size_t percent) {
  std::sort(us.begin(), us.end());
  return us[std::min(us.size() - 1, us.size() * percent / 100)];
}

template <class F>
double micros(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  if (!f()) return -1;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CheckAgainstBareRoundTrip(benchmark::State& state) {
  auto& w = world();
  BareClient bare(w.bluez->address());
  std::vector<double> bare_us, link_us;
  bool odd = false;
  for (auto _ : state) {
    // Alternate which goes first, so neither always follows the other.
    odd = !odd;
    double b = 0, l = 0;
    if (odd) {
      b = micros([&] { return bare.round_trip(); });
      l = micros([&] { return link_check(w); });
    } else {
      l = micros([&] { return link_check(w); });
      b = micros([&] { return bare.round_trip(); });
    }
    if (b < 0 || l < 0) {
      state.SkipWithError("a round trip went unanswered");
      return;
    }
    bare_us.push_back(b);
    link_us.push_back(l);
  }
  if (bare_us.empty()) return;
  state.counters["bare_p50_us"] = percentile(bare_us, 50);
  state.counters["bare_p99_us"] = percentile(bare_us, 99);
  state.counters["link_p50_us"] = percentile(link_us, 50);
  state.counters["link_p99_us"] = percentile(link_us, 99);
  state.counters["p50_ratio"] = percentile(link_us, 50) / percentile(bare_us, 50);
}

BENCHMARK(BM_CheckAgainstBareRoundTrip)
    ->Iterations(500)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
