/*
 * Runs the settings commands, the start-up sequence and the log export against a real database in
 * the test's data folder. SettingsDbTest installs the command handlers, opens a main window to
 * call from and creates the tables, and its tests go through the dispatcher as a page would.
 * InitSetupDbTest builds on it but calls init_setup directly, with only the key exchange replaced,
 * and reads the stored rows back to compare them with the published values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "channel/platform_id.hpp"
#include "app_fixture.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "session/session_state.hpp"
#include "program/init_setup.hpp"
#include "program/run.hpp"
#include "platform/folders/folders.hpp"
#include "logger/logger_state.hpp"
#include "channel/perform_key_exchange.hpp"

namespace vx {
namespace {

using testing::AppFixture;

// The settings commands against the real main database in the test's own
// data folder.
class SettingsDbTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    install_app_handlers(app_, build_application_context(), testing::test_env());
    shell::WindowConfig main;
    main.label = "main";
    ASSERT_TRUE(app_->create_window(main));
    // The tables have to exist before the first command reads or writes them, so a failed
    // preparation stops the test here with the database's own error text.
    auto db = testing::test_env()->startup.take_database_and_create_tables();
    ASSERT_EQ(db.outcome, StartupDatabase::Outcome::Ready) << (db.error ? db.error->display() : "");
  }

  shell::memory::InvokeOutcome call(const std::string& command,
                                    nlohmann::json args = nlohmann::json::object()) {
    auto out = app_->invoke("main", command, std::move(args));
    // Checks only that a reply came. Whether it was a success or a refusal is left to the caller,
    // which reads ok and value.
    EXPECT_TRUE(out.answered) << command;
    return out;
  }
};

TEST_F(SettingsDbTest, SettingsAreMadeOnFirstReadAndSavedByTheirId) {
  auto first = call("getsettings");
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value["maxauthtime"], 2);
  EXPECT_EQ(first.value["main_window_hidden"], false);
  auto again = call("getsettings");
  EXPECT_EQ(again.value, first.value);  // no second row

  // The whole row is sent back, including the id it was read with, since saving goes by that id.
  auto changed = first.value;
  changed["maxauthtime"] = 5;
  changed["main_window_hidden"] = true;
  auto saved = call("updatesettings", {{"appSettings", changed}});
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_EQ(call("getsettings").value, changed);

  // The page's next load hides the main window as stored.
  ASSERT_TRUE(call("startinitprocess").ok);
  EXPECT_FALSE(app_->memory_window("main")->visible());
}

TEST_F(SettingsDbTest, RefusedSavesAnswerAnInternalError) {
  auto row = call("getsettings").value;
  struct Case {
    const char* field;
    nlohmann::json value;
    const char* begins;
  };
  // Both values have the right type but are refused by different means: 11 for maxauthtime comes
  // back as a database error, an id that belongs to no row as an internal one. Either way the page
  // sees an InternalError whose text names the step.
  const std::vector<Case> cases = {
      {"maxauthtime", 11, "init_setup error update_app_settings_result,DatabaseError("},
      {"id", 999, "init_setup error update_app_settings_result,InternalError("},
  };
  for (const auto& c : cases) {
    auto bad = row;
    bad[c.field] = c.value;
    auto out = call("updatesettings", {{"appSettings", bad}});
    ASSERT_FALSE(out.ok) << c.field;
    ASSERT_TRUE(out.value.contains("InternalError")) << out.value;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(out.value["InternalError"].get<std::string>().rfind(c.begins, 0), 0u) << out.value;
  }
  EXPECT_EQ(call("getsettings").value, row);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The start-up sequence against the real main database; only the back end is
// stood in for.
class InitSetupDbTest : public SettingsDbTest {
 protected:
  void SetUp() override {
    SettingsDbTest::SetUp();
    // The base fixture opened a main window to call from. The start creates one under the same
    // label, so this one has to go first.
    EXPECT_TRUE(app_->memory_window("main")->destroy());  // made by the start itself
    EXPECT_TRUE(app_->create_window(app_->window_configs()[0]));
    testing::test_env()->startup.perform_key_exchange = []() -> Task<AppResult<std::string>> {
      co_return std::string(43, 'K');
    };
  }
};

TEST_F(InitSetupDbTest, TheIdIsMadeOnceAndTheKeyIsStoredAndPublished) {
  auto ran = [this] {
    auto out = runtime_->block_on([]() -> Task<std::optional<AppResult<Unit>>> {
      co_return co_await init_setup(testing::test_startup());
    }());
    // True only if the task delivered a result and that result is a success.
    return out && *out;
  };
  ASSERT_TRUE(ran());
  auto id = db_crud::blocking::read_platform_id();
  // Two levels are checked: the read itself worked, and it found a row.
  ASSERT_TRUE(id && *id);
  EXPECT_EQ((*id)->platform_id.size(), 32u);
  EXPECT_EQ(PLATFORMID.read(), (*id)->platform_id);
  auto key = db_crud::blocking::read_encryption_key();
  ASSERT_TRUE(key && *key);
  EXPECT_EQ((*key)->key, std::string(43, 'K'));
  EXPECT_EQ(NETWORKKEY.read(), (*key)->key);

  // A second start keeps the installation's id. Its windows exist already,
  // so it ends at the main window; the id and key steps are what it checks.
  auto first_id = (*id)->platform_id;
  (void)ran();
  auto again = db_crud::blocking::read_platform_id();
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->platform_id, first_id);
}

TEST_F(SettingsDbTest, ExportIsNamedAfterTheLoggedInNumberMadeSafe) {
  ASSERT_TRUE(block_on(logger_initialized()));
  struct Case {
    const char* mobileno;
    const char* name_begins;
  };
  // The blank, the slashes and the dots of the first number turn into underscores, so a number
  // can't lead the file out of the download folder.
  const std::vector<Case> cases = {
      {"+49 123/../x", "Vormilex_Desktop_+49_123______"},
      {session::kUnknown, "Vormilex_Desktop_unknown_"},
  };
  for (const auto& c : cases) {
    session::set_user_mobileno(c.mobileno);
    auto out = call("exportlogs");
    // Reset before the assertions, because a failing ASSERT returns at once and would leave the
    // number set for later tests.
    session::set_user_mobileno(session::kUnknown);
    ASSERT_TRUE(out.ok) << out.value;
    ASSERT_EQ(out.value["result"], "ok") << out.value;
    const std::filesystem::path path = out.value["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), folders::download_folder());
    EXPECT_EQ(path.filename().string().rfind(c.name_begins, 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

}  // namespace
}  // namespace vx
