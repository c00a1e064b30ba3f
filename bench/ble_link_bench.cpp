// A finger check through the key link (passviewauthcommand's frame written
// over the BlueZ layer to its "authresponse" event) against the bare
// sdbus-c++ round trip on the same fake BlueZ and key: WriteValue of the
// same frame to the notification that answers it. Run from a Release build:
//   ble_link_bench --benchmark_out=ble.json --benchmark_out_format=json
// Each reports p50_us and p99_us; the link's also its p50 ratio to the bare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api_db_processing/bluetooth_processing/registered_device.hpp"
#include "bluetooth/bluetooth_background_process/device_commands.hpp"
#include "bluetooth/bluetooth_background_process/link_operations.hpp"
#include "bluetooth/bluetooth_background_process/link_state.hpp"
#include "frontend_requests/session_state.hpp"
#include "platform/ble/bluez/bluez_central.hpp"
#include "support/block_on_task.hpp"
#include "support/fake_bluez.hpp"
#include "support/link_capture.hpp"

namespace {

constexpr const char* kKey = "C0:FF:EE:00:00:01";
constexpr const char* kDevPath = "/org/bluez/hci0/dev_C0_FF_EE_00_00_01";

struct World {
  std::unique_ptr<vx::test_support::FakeBluez> bluez;
  std::unique_ptr<vx::test_support::LinkCapture> capture;
  double bare_p50 = 0;
};

World& world() {
  static World* w = [] {
    auto* w = new World;
    w->bluez = vx::test_support::FakeBluez::start();
    // The bus and the fake end with the program.
    std::atexit([] { world().bluez.reset(); });
    w->bluez->control({{"op", "add_device"},
                       {"address", kKey},
                       {"name", "vrx-2A41"},
                       {"services", {"6e400001-b5a3-f393-e0a9-e50e24dcca9e"}},
                       {"enrolled", {1}},
                       {"touch", 1}, {"reply_delay_ms", 0}});
    w->capture = std::make_unique<vx::test_support::LinkCapture>();
    w->capture->make_central = [] { return vx::ble::create_bluez_central(); };
    vx::bluetooth_processing::set_registered_device(
        vx::bluetooth_processing::DeviceRecord{"vrx-2A41", "vrx-2A41"});
    vx::session::set_user_token("bench-token");
    vx::session::set_user_mobileno("5550000");
    vx::bluetooth::set_link_settings(
        {std::chrono::milliseconds(600000), std::chrono::milliseconds(10)});
    vx::test_support::block_on_task(*vx::get_runtime_handle(), vx::bluetooth::init());
    vx::bluetooth::connecttodevice();
    w->capture->wait_events("bluetoothevent", 2, 20000);
    return w;
  }();
  return *w;
}

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_BareWriteValueToNotification(benchmark::State& state) {
  auto& w = world();
  auto connection = sdbus::createSessionBusConnectionWithAddress(w.bluez->address());
  std::mutex m;
  std::condition_variable cv;
  int notes = 0;
  auto slot = connection->addMatch(std::string("type='signal',interface='org.freedesktop.DBus."
                                               "Properties',member='PropertiesChanged',path='") +
                                       kDevPath + "/service0010/char0013'",
                                   [&](sdbus::Message&) {
                                     std::lock_guard lock(m);
                                     ++notes;
                                     cv.notify_one();
                                   });
  connection->enterEventLoopAsync();
  auto rx =
      sdbus::createProxy(*connection, "org.bluez", std::string(kDevPath) + "/service0010/char0011");
  const std::string frame = ":03,00,03@";
  std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
  std::map<std::string, sdbus::Variant> options{{"type", sdbus::Variant(std::string("request"))}};
  std::vector<double> us;
  for (auto _ : state) {
    int before;
    {
      std::lock_guard lock(m);
      before = notes;
    }
    auto t0 = std::chrono::steady_clock::now();
    rx->callMethod("WriteValue")
        .onInterface("org.bluez.GattCharacteristic1")
        .withArguments(bytes, options);
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return notes > before; });
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  report(state, us);
  if (!us.empty()) w.bare_p50 = state.counters["p50_us"];
  connection->leaveEventLoop();
}

void BM_LinkCheckToAuthResponse(benchmark::State& state) {
  auto& w = world();
  std::vector<double> us;
  for (auto _ : state) {
    w.capture->clear_events();
    auto t0 = std::chrono::steady_clock::now();
    vx::bluetooth::passviewauthcommand();
    while (w.capture->payloads("bluetoothevent").empty())
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  report(state, us);
  if (w.bare_p50 > 0 && !us.empty())
    state.counters["p50_ratio_to_bare"] = state.counters["p50_us"] / w.bare_p50;
}

BENCHMARK(BM_BareWriteValueToNotification)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkCheckToAuthResponse)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
