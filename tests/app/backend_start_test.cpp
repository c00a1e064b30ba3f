#include <gtest/gtest.h>

#include <thread>

#include "channel/platform_id.hpp"
#include "app_fixture.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "program/init_setup.hpp"
#include "support/fake_backend.hpp"
#include "channel/perform_key_exchange.hpp"

namespace vx {
namespace {

using testing::AppFixture;
using testing::FakeBackend;

// The whole start-up sequence with the real database, key exchange and
// transport against the fake back end on loopback.
class BackendStartTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    auto db = testing::test_env()->startup.take_database_and_create_tables();
    ASSERT_EQ(db.outcome, StartupDatabase::Outcome::Ready);
    splash();
  }

  AppResult<Unit> run_init() { return block_on(init_setup(testing::test_startup())); }
};

TEST_F(BackendStartTest, ABackEndThatComesUpLateStillGetsTheStartThrough) {
  // Made once for its certificates, then stopped: the start begins with the
  // back end out of reach.
  auto first = FakeBackend::start();
  ASSERT_TRUE(first);
  const auto port = first->port();
  const std::string cert_dir = first->cert_dir();
  FakeBackend::Options late;
  late.port = port;
  late.cert_dir = cert_dir;
  first->stop();

  std::unique_ptr<FakeBackend> second;
  std::thread starter([&] {
    ASSERT_TRUE(logs_.wait_for("init_setup keyechange_result Error"));
    second = FakeBackend::start(late);
  });
  set_key_exchange_retry({{std::chrono::milliseconds(300)}, std::chrono::milliseconds(300)});
  auto r = run_init();
  starter.join();
  ASSERT_TRUE(r) << r.error().detail();

  auto rec = logs_.find("init_setup keyechange_result Error");
  ASSERT_TRUE(rec);
  EXPECT_NE(rec->object->at("error").get<std::string>().find("Failed to send request: "),
            std::string::npos);

  const std::string key = NETWORKKEY.read();
  EXPECT_EQ(key.size(), 43u);
  EXPECT_EQ(key.find_first_of("=+/"), std::string::npos);
  auto stored = db_crud::blocking::read_encryption_key();
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->key, key);
  // The back end agreed the same key for this installation.
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sessions()[PLATFORMID.read()], key);
  EXPECT_NE(app_->get_window("main"), nullptr);
  EXPECT_FALSE(splash().visible());
}

}  // namespace
}  // namespace vx
