// The BlueZ central against the fake org.bluez on a private system bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ble/bluez/bluez_central.hpp"
#include "support/block_on_task.hpp"
#include "support/fake_bluez.hpp"
#include "base/runtime/runtime.hpp"

namespace vx::ble {
namespace {

using nlohmann::json;
using test_support::FakeBluez;

constexpr const char* kKey = "C0:FF:EE:00:00:01";
constexpr const char* kUart = "6e400001-b5a3-f393-e0a9-e50e24dcca9e";
constexpr const char* kRx = "6e400002-b5a3-f393-e0a9-e50e24dcca9e";
constexpr const char* kTx = "6e400003-b5a3-f393-e0a9-e50e24dcca9e";

class BluezMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    bluez_ = FakeBluez::start();
    ASSERT_TRUE(bluez_);
    bluez_->control({{"op", "add_device"},
                     {"address", kKey},
                     {"name", "vrx-2A41"},
                     {"services", {kUart}},
                     {"enrolled", {1}}});
  }

  template <class T>
  T run(Task<T> task) {
    return test_support::block_on_task(rt_, std::move(task));
  }

  // A failed creation is recorded as a test failure and gives null, which adapter() passes on as
  // null.
  std::shared_ptr<Central> central(BluezOptions options = {}) {
    auto c = create_bluez_central(options);
    EXPECT_TRUE(c) << (c ? "" : c.error());
    return c ? *c : nullptr;
  }

  // The fake bus has one adapter. Any other count fails the test, yet the first adapter is still
  // returned if there is one.
  std::shared_ptr<Adapter> adapter(const std::shared_ptr<Central>& c) {
    if (!c) return nullptr;
    auto list = run(c->adapters());
    EXPECT_TRUE(list && list->size() == 1);
    return list && !list->empty() ? list->front() : nullptr;
  }

  // The next event of a kind for an address, skipping others (bounded).
  std::optional<CentralEvent> next_of(EventStream& events, CentralEvent::Kind kind,
                                      const std::string& id) {
    auto wait = [&]() -> Task<std::optional<CentralEvent>> {
      // The bound counts events, not time: a stream full of RSSI updates ends the search after
      // 400, while a stream that stays silent keeps pop waiting.
      for (int i = 0; i < 400; ++i) {
        auto e = co_await events.pop();
        if (!e) co_return std::nullopt;
        // Events that do not match are consumed, so calls must follow the order of the events:
        // waiting for DeviceConnected throws away a DeviceDiscovered that came before it.
        if (e->kind == kind && e->id == id) co_return e;
      }
      co_return std::nullopt;
    };
    return run(wait());
  }

  // A connected, discovered key with its notification stream open.
  struct Linked {
    std::shared_ptr<Adapter> adapter;
    // This is the adapter's event stream. A test that reads notifications opens that stream on the
    // key itself.
    std::shared_ptr<EventStream> events;
    std::shared_ptr<Peripheral> key;
  };
  // Goes through the steps in the order they depend on each other. The event stream opens before
  // the scan so that the discovery cannot be missed, and the peripheral is asked for after its
  // DeviceDiscovered event. It uses EXPECT because ASSERT needs a function that returns void.
  Linked link(const std::shared_ptr<Central>& c) {
    Linked l;
    l.adapter = adapter(c);
    l.events = *run(l.adapter->events());
    EXPECT_TRUE(run(l.adapter->start_scan()));
    EXPECT_TRUE(next_of(*l.events, CentralEvent::Kind::DeviceDiscovered, kKey));
    l.key = *run(l.adapter->peripheral(kKey));
    EXPECT_TRUE(run(l.key->connect()));
    EXPECT_TRUE(next_of(*l.events, CentralEvent::Kind::DeviceConnected, kKey));
    EXPECT_TRUE(run(l.key->discover_services()));
    return l;
  }

  // Members are destroyed in reverse order, so the fake bus goes first while the runtime still has
  // its workers.
  Runtime rt_{2, 2};
  std::unique_ptr<FakeBluez> bluez_;
};

// Two different outcomes: without org.bluez on the bus, creating the central fails with a text;
// with BlueZ but no adapter, creation succeeds and the list is empty. Each block ends its own fake
// before the next one starts.
TEST(BluezAvailability, NoBluezOrNoAdapterTurnsBleOff) {
  {
    auto bus_only = FakeBluez::start({.adapter = true, .bluez = false});
    ASSERT_TRUE(bus_only);
    auto c = create_bluez_central({.call_timeout = std::chrono::milliseconds(2000)});
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().find("org.bluez is not available"), std::string::npos) << c.error();
  }
  {
    auto no_adapter = FakeBluez::start({.adapter = false, .bluez = true});
    ASSERT_TRUE(no_adapter);
    auto c = create_bluez_central();
    ASSERT_TRUE(c) << c.error();
    Runtime rt(1, 1);
    auto list = test_support::block_on_task(rt, (*c)->adapters());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
  }
}

TEST_F(BluezMapping, DiscoveryReportsNameNotAliasServicesAndChangingRssi) {
  auto c = central();
  auto a = adapter(c);
  auto events = *run(a->events());
  // This stream opens before the scan but is read after the first one has been drained, so its
  // discovery event must have been kept for it separately.
  auto second = *run(a->events());
  ASSERT_TRUE(run(a->start_scan()));
  // A repeated start while discovering (InProgress) is not a failure.
  EXPECT_TRUE(run(a->start_scan()));
  ASSERT_TRUE(next_of(*events, CentralEvent::Kind::DeviceDiscovered, kKey));
  // RSSI changes keep coming as updates, and every subscriber sees them.
  EXPECT_TRUE(next_of(*events, CentralEvent::Kind::DeviceUpdated, kKey));
  // A second update in a row shows that updates repeat, not that one followed the discovery.
  EXPECT_TRUE(next_of(*events, CentralEvent::Kind::DeviceUpdated, kKey));
  EXPECT_TRUE(next_of(*second, CentralEvent::Kind::DeviceDiscovered, kKey));
  auto key = run(a->peripheral(kKey));
  ASSERT_TRUE(key);
  auto props = run((*key)->properties());
  ASSERT_TRUE(props && *props);
  EXPECT_EQ((*props)->local_name, std::optional<std::string>("vrx-2A41"));
  EXPECT_EQ((*props)->address, kKey);
  EXPECT_EQ((*props)->services, std::vector<std::string>{kUart});
  EXPECT_TRUE((*props)->rssi.has_value());
  // The fake keeps the discovery filters it was given; the first must limit the scan to the "le"
  // transport.
  auto adapter_state = bluez_->control({{"op", "adapter"}});
  EXPECT_EQ(adapter_state["filters"][0]["Transport"], "le");
  EXPECT_TRUE(run(a->stop_scan()));
  EXPECT_FALSE(bluez_->control({{"op", "adapter"}})["discovering"].get<bool>());
  // An address that was never seen gives an error, not an empty peripheral.
  EXPECT_FALSE(run(a->peripheral("00:00:00:00:00:00")));
}

TEST_F(BluezMapping, ConnectDiscoverWriteWithResponseAndNotification) {
  auto c = central();
  auto l = link(c);
  auto chars = l.key->characteristics();
  auto find = [&](const char* uuid) {
    return std::find_if(chars.begin(), chars.end(),
                        [&](const Characteristic& ch) { return ch.uuid == uuid; });
  };
  ASSERT_NE(find(kRx), chars.end());
  ASSERT_NE(find(kTx), chars.end());
  EXPECT_TRUE(find(kRx)->flags.write);
  EXPECT_TRUE(find(kTx)->flags.notify);
  EXPECT_EQ(find(kTx)->service_uuid, kUart);
  // The notification stream is opened before the subscription and the write, so the reply cannot
  // arrive before there is a reader for it.
  auto notes = *run(l.key->notifications());
  ASSERT_TRUE(run(l.key->subscribe(*find(kTx))));
  const std::string list = ":06,00,06@";
  ASSERT_TRUE(run(l.key->write(*find(kRx), std::vector<std::uint8_t>(list.begin(), list.end()))));
  auto n = run(notes->pop());
  ASSERT_TRUE(n);
  // In both frames the last field is the sum of the fields before it: 06+00=06 in the command,
  // 16+01+01=18 in the reply.
  EXPECT_EQ(std::string(n->value.begin(), n->value.end()), ":16,01,01,18@");
  EXPECT_EQ(n->uuid, kTx);
  EXPECT_EQ(n->service_uuid, kUart);
  auto frames = bluez_->control({{"op", "frames"}, {"address", kKey}});
  // The type "request" shows that the write asked for a response; a write without one would be a
  // "command".
  EXPECT_EQ(frames, json::parse(R"([{"frame":":06,00,06@","ok":true,"type":"request"}])"));
}

TEST_F(BluezMapping, FailingConnectNeverResolvedServicesAndWriteErrorsAreErrors) {
  // The short limit lets the never_resolve step end after 300 ms.
  auto c = central({.services_timeout = std::chrono::milliseconds(300)});
  auto a = adapter(c);
  auto events = *run(a->events());
  ASSERT_TRUE(run(a->start_scan()));
  ASSERT_TRUE(next_of(*events, CentralEvent::Kind::DeviceDiscovered, kKey));
  auto key = *run(a->peripheral(kKey));

  bluez_->control({{"op", "set"}, {"address", kKey}, {"connect_fail", true}});
  auto failed = run(key->connect());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("org.bluez.Error.Failed"), std::string::npos) << failed.error();

  // Settings stay on the fake until changed, so connect_fail has to be switched off when the next
  // fault is switched on.
  bluez_->control(
      {{"op", "set"}, {"address", kKey}, {"connect_fail", false}, {"never_resolve", true}});
  ASSERT_TRUE(run(key->connect()));
  auto unresolved = run(key->discover_services());
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error(), "services were not resolved in time");

  // The previous step left the key connected. Waiting for DeviceDisconnected makes sure that the
  // central has seen the drop before connect is called again.
  bluez_->control({{"op", "drop"}, {"address", kKey}});
  ASSERT_TRUE(next_of(*events, CentralEvent::Kind::DeviceDisconnected, kKey));
  bluez_->control(
      {{"op", "set"}, {"address", kKey}, {"never_resolve", false}, {"write_error", true}});
  ASSERT_TRUE(run(key->connect()));
  ASSERT_TRUE(run(key->discover_services()));
  // Built by hand with empty flags: the write has to get as far as the fake's error with the two
  // UUIDs alone.
  Characteristic rx{kRx, kUart, {}};
  auto written = run(key->write(rx, {':', '@'}));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("write failed"), std::string::npos) << written.error();
}

TEST_F(BluezMapping, DisconnectionEndsNotificationsAndIsAnEvent) {
  auto c = central();
  auto l = link(c);
  auto notes = *run(l.key->notifications());
  ASSERT_TRUE(run(l.key->is_connected()).value());
  ASSERT_TRUE(run(l.key->disconnect()));
  EXPECT_TRUE(next_of(*l.events, CentralEvent::Kind::DeviceDisconnected, kKey));
  // An empty pop means the end of the stream. If the disconnection left the stream open, this call
  // would wait instead of returning.
  EXPECT_FALSE(run(notes->pop()).has_value());
  EXPECT_FALSE(run(l.key->is_connected()).value());
  EXPECT_TRUE(l.key->characteristics().size() >= 2);  // the last discovery's list
}

}  // namespace
}  // namespace vx::ble
