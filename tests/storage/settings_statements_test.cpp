/*
 * Runs the database calls for the device, directory, login timestamp and settings tables against a
 * test database, and checks the values they return as well as the exact error texts. The fixture's
 * exec and count_rows go around those calls, to plant rows they would not write and to count what
 * is left. Two tests cover the wipe at logout, one that completes and one that fails part way. The
 * last two drive the Task forms, first through a Runtime and then with none set, using the small
 * helpers above them to wait for the result.
 */
#include <future>
#include <thread>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_test_fixture.hpp"
#include "base/runtime/runtime_handle.hpp"

namespace vx {
namespace {

using testing_db::DbTest;
namespace crud = db_crud::blocking;

TEST_F(DbTest, DeviceRowIsAddedReadAndReplaced) {
  EXPECT_EQ(crud::read_ble().value(), std::nullopt);
  Ble made = crud::create_ble("+1", "key-7").value();
  EXPECT_EQ(made, (Ble{1, "+1", true, "key-7"}));
  EXPECT_EQ(crud::read_ble().value(), made);
  // The key differs, so the refusal comes from the shared mobileno alone, and the first row must
  // come through unchanged.
  auto twice = crud::create_ble("+1", "key-8");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().display(), "Database error: UNIQUE constraint failed: Ble.mobileno");
  EXPECT_EQ(crud::read_ble().value()->bleid, "key-7");
  EXPECT_EQ(crud::clear_all_bles().value(), 1u);
  // Once the table is empty the same mobileno is accepted again and ids start over at 1, unlike
  // those of AppSettings in the wipe test.
  EXPECT_EQ(crud::create_ble("+1", "key-8").value().id, 1);
  // isble is stored as a number: 0 reads as false, and 5, not just 1, reads as true.
  exec("UPDATE Ble SET isble = 0");
  EXPECT_FALSE(crud::read_ble().value()->isble);
  exec("UPDATE Ble SET isble = 5");
  EXPECT_TRUE(crud::read_ble().value()->isble);
}

TEST_F(DbTest, DirectoryKeepsEveryEntryInIdOrder) {
  EXPECT_TRUE(crud::get_all_directory().value().empty());
  // Deleting from an empty table succeeds with a count of 0.
  EXPECT_EQ(crud::delete_all_directory_records().value(), 0u);
  DirectoryData entry{"d1", "+1", "Ann", "ann@example.com"};
  EXPECT_EQ(crud::create_directory_record(entry).value(), 1);
  // The same entry goes in twice under a new id, so none of its fields has to be unique.
  EXPECT_EQ(crud::create_directory_record(entry).value(), 2);
  EXPECT_EQ(crud::create_directory_record(DirectoryData{}).value(), 3);
  auto all = crud::get_all_directory().value();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (Directory{1, "d1", "+1", "Ann", "ann@example.com"}));
  EXPECT_EQ(all[2], (Directory{3, "", "", "", ""}));
  // SQLite keeps a blob as a blob even in a text column, so this row can be stored but not read as
  // a string. It fails the whole read, although rows 1 and 3 are still good. Columns count from 0,
  // which puts email, the fifth, at index 4.
  exec("UPDATE Directory SET email = x'00' WHERE id = 2");
  auto broken = crud::get_all_directory();
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().display(),
            "Database error: Invalid column type Blob at index: 4, name: email");
  EXPECT_EQ(crud::delete_all_directory_records().value(), 3u);
}

TEST_F(DbTest, AuthTimestampsAreRewrittenTogether) {
  EXPECT_EQ(crud::get_auth_settings().value(), (AuthSettings{}));
  EXPECT_EQ(crud::update_auth_settings("2026-01-01T00:00:00+00:00", std::nullopt).value(), 1u);
  EXPECT_EQ(crud::get_auth_settings().value(),
            (AuthSettings{"2026-01-01T00:00:00+00:00", std::nullopt}));
  // A nullopt is written like any other value: it clears the earlier timestamp and does not mean
  // "leave as it is".
  EXPECT_EQ(crud::update_auth_settings(std::nullopt, std::nullopt).value(), 1u);
  EXPECT_EQ(crud::get_auth_settings().value(), (AuthSettings{}));
  // Without its row a read is an error rather than an empty value, while an update still succeeds
  // and reports 0 changed rows.
  exec("DELETE FROM AuthSettings");
  EXPECT_EQ(crud::get_auth_settings().error().display(), "Database error: Query returned no rows");
  EXPECT_EQ(crud::update_auth_settings("x", "y").value(), 0u);
}

TEST_F(DbTest, SettingsRowIsMadeOnceAndKeepsItsConstraint) {
  EXPECT_EQ(crud::read_app_settings().value(), std::nullopt);
  AppSettings made = crud::create_app_settings().value();
  EXPECT_EQ(made, (AppSettings{1, false, false, 2, false, false}));
  EXPECT_EQ(crud::read_app_settings().value(), made);
  // Asked again, the one row is given back, not a second one.
  EXPECT_EQ(crud::create_app_settings().value(), made);
  EXPECT_EQ(count_rows("AppSettings"), 1);

  struct Case {
    int maxauthtime;
    bool ok;
  };
  // Both ends of the range are tried with their nearest neighbours outside it. The order matters:
  // 10 is the last value accepted, so after 1 and 11 are refused the row must still hold 10.
  for (Case c : {Case{2, true}, Case{10, true}, Case{1, false}, Case{11, false}}) {
    AppSettings s = made;
    s.systemstart = true;
    s.maxauthtime = c.maxauthtime;
    auto r = crud::update_app_settings(s);
    EXPECT_EQ(r.ok(), c.ok) << c.maxauthtime;
    if (!c.ok) {
      EXPECT_EQ(r.error().display(),
                "Database error: CHECK constraint failed: maxauthtime >= 2 AND maxauthtime <= 10");
      EXPECT_EQ(crud::read_app_settings().value()->maxauthtime, 10);
    }
  }
  AppSettings missing = made;
  // An id that matches no row is not an error; the count of 0 is the only sign that nothing was
  // written.
  missing.id = 99;
  EXPECT_EQ(crud::update_app_settings(missing).value(), 0u);
  // Two rows written by someone else: the lower id is read.
  exec("INSERT INTO AppSettings (maxauthtime) VALUES (5)");
  EXPECT_EQ(crud::read_app_settings().value()->id, 1);
}

TEST_F(DbTest, RacingSettingsCreatorsMakeOneRow) {
  std::vector<std::future<AppResult<AppSettings>>> racers;
  for (int i = 0; i < 8; ++i) {
    // The async policy gives each creator its own thread; a deferred one would run them one after
    // another inside get() and there would be no race.
    racers.push_back(std::async(std::launch::async, [] { return crud::create_app_settings(); }));
  }
  for (auto& r : racers) EXPECT_EQ(r.get().value().id, 1);
  EXPECT_EQ(count_rows("AppSettings"), 1);
}

TEST_F(DbTest, LogoutWipeEmptiesEveryTableAndPutsTheSettingsRowsBack) {
  ASSERT_TRUE(crud::create_app_settings().ok());
  ASSERT_TRUE(crud::create_platform_id("p").ok());
  ASSERT_TRUE(crud::create_encryption_key("k").ok());
  ASSERT_TRUE(crud::create_app_data(AppDataData{"+1"}).ok());
  ASSERT_TRUE(crud::create_pass(PassData{"u", "n", "x", false, "d", "t", "p"}).ok());
  ASSERT_TRUE(crud::create_sharedpass(PassData{"u", "n", "x", false, "d", "t", "p"}).ok());
  ASSERT_TRUE(crud::update_encryptedcredentials({{"u", "c", 0}}).ok());
  ASSERT_TRUE(crud::create_directory_record(DirectoryData{"d", "m", "n", "e"}).ok());
  ASSERT_TRUE(crud::create_ble("+1", "b").ok());
  ASSERT_TRUE(crud::update_auth_settings("t", "t").ok());
  exec("INSERT INTO PassUsage (uid, last_used) VALUES ('u', '2026-01-01')");
  exec("INSERT INTO EncryptedSharedPass (uid, credentials) VALUES ('u', 'c')");
  // Drops what the set-up logged, so that the two counts at the end belong to the wipe alone.
  logs.clear();

  ASSERT_TRUE(crud::clear_all_tables_except_logs().ok());
  for (const char* table : db::kTableNames) {
    std::string t = table;
    // The two settings tables are refilled with one fresh row each; every other listed table must
    // end up empty.
    EXPECT_EQ(count_rows(t), (t == "AppSettings" || t == "AuthSettings") ? 1 : 0) << t;
  }
  EXPECT_EQ(crud::get_auth_settings().value(), (AuthSettings{}));
  EXPECT_EQ(crud::read_app_settings().value()->id, 2);  // AUTOINCREMENT goes on
  EXPECT_EQ(logs.count("db_crud: clear_all_tables_except_logs called"), 1);
  EXPECT_EQ(logs.count("db_crud: clear_all_tables_except_logs completed successfully"), 1);
}

TEST_F(DbTest, LogoutWipeThatFailsPartWayChangesNothing) {
  ASSERT_TRUE(crud::create_platform_id("p").ok());
  // SQLite fires a delete trigger once per deleted row, so Directory needs a row here or the wipe
  // would not fail.
  ASSERT_TRUE(crud::create_directory_record(DirectoryData{"d", "m", "n", "e"}).ok());
  ASSERT_TRUE(crud::create_ble("+1", "b").ok());
  exec(
      "CREATE TRIGGER keep_directory BEFORE DELETE ON Directory "
      "BEGIN SELECT RAISE(ABORT, 'directory is kept'); END");
  auto r = crud::clear_all_tables_except_logs();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Database error: directory is kept");
  // Rows in other tables must survive too, whichever tables the wipe had reached before the abort:
  // it is all or nothing.
  EXPECT_EQ(count_rows("PlatformId"), 1);
  EXPECT_EQ(count_rows("Directory"), 1);
  EXPECT_EQ(count_rows("Ble"), 1);
  EXPECT_EQ(logs.count("db_crud: clear_all_tables_except_logs completed successfully"), 0);
}

// Results have no empty state, which the hand-over of block_on needs.
template <class T>
Task<std::optional<T>> optional_of(Task<T> task) {
  co_return std::optional<T>(co_await std::move(task));
}
template <class T>
T block_on(Runtime& rt, Task<T> task) {
  // The optional is filled whenever the task returns, so it can be dereferenced; a task that
  // throws does not get this far.
  return *rt.block_on(optional_of(std::move(task)));
}
template <class T>
T run_in_place(Task<T> task) {
  boost::asio::io_context io;
  auto result = boost::asio::co_spawn(io, optional_of(std::move(task)), boost::asio::use_future);
  // Nothing else drives this io_context, so run() has to come before get(), which would otherwise
  // wait forever. It returns once the coroutine has ended.
  io.run();
  return *result.get();
}

Task<AppResult<std::vector<std::int32_t>>> add_and_list(std::thread::id* ran_on) {
  std::vector<PassData> list(2);
  list[0].uid = "a";
  list[1].uid = "b";
  // The thread is noted after this await, so it shows where the coroutine resumed, not where the
  // statement ran.
  auto added = co_await db_crud::create_pass_bulk(std::move(list));
  *ran_on = std::this_thread::get_id();
  co_return added;
}

TEST_F(DbTest, TaskFormsRunOffTheWorkersAndGiveTheSameResults) {
  auto runtime = std::make_shared<Runtime>(1, 2);
  // The Task forms find their runtime through this shared handle. It is reset at the end because
  // the next test needs to run without one.
  set_runtime_handle(runtime);
  std::thread::id resumed_on;
  auto ids = block_on(*runtime, add_and_list(&resumed_on));
  EXPECT_EQ(ids.value(), (std::vector<std::int32_t>{1, 2}));
  auto first = block_on(*runtime, db_crud::search_pass_by_uid("b"));
  EXPECT_EQ(first.value()->id, 2);
  auto none = block_on(*runtime, db_crud::get_auth_settings());
  EXPECT_TRUE(none.ok());
  // The body ran on the blocking pool while the worker stayed free.
  std::promise<std::thread::id> worker;
  // The promise is passed as a parameter because a coroutine keeps its parameters in its own
  // frame. A capture would live in the lambda, which is gone after this statement, perhaps before
  // the task runs.
  runtime->spawn([](std::promise<std::thread::id>* p) -> Task<void> {
    p->set_value(std::this_thread::get_id());
    co_return;
  }(&worker));
  // Comparing the ids works only while the runtime has a single worker; with more, the spawned
  // task could run on another one.
  EXPECT_EQ(worker.get_future().get(), resumed_on);
  runtime->shutdown();
  reset_runtime_handle_for_tests();
}

TEST_F(DbTest, TaskFormsOutsideAnyRuntimeRunInPlace) {
  // No runtime handle is set here, so the call has to complete on the test's own thread; the log
  // line shows that its body ran once.
  EXPECT_EQ(run_in_place(db_crud::read_ble()).value(), std::nullopt);
  EXPECT_EQ(logs.count("db_crud: read_ble called"), 1);
}

}  // namespace
}  // namespace vx
