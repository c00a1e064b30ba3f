/*
 * Pins down the database that create_tables makes: the exact statement text, file permissions,
 * constraints, id numbering and the single AuthSettings row. DbTest has already created the schema
 * when a test body starts, so these tests read the result over the second connection, or damage it
 * there and call create_tables again. NoSchemaTest skips that step, so its tests can spoil the
 * data folder or the environment before the pool is first built. They then check which errors and
 * log records come out.
 */
#include <sys/stat.h>

#include <fstream>

#include "storage/db_crud/db_crud.hpp"
#include "storage/db_test_fixture.hpp"

namespace vx {
namespace {

using testing_db::DbTest;

// Returns only the nine permission bits, without the file type bits. If stat fails, the failure is
// recorded and the zeroed struct gives 0, which matches none of the expected modes.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// The statements as the table list gives them, written out by hand.
const char* const kExpectedSchema[] = {
    "CREATE TABLE PlatformId (\n            id INTEGER PRIMARY KEY,\n            platform_id TEXT "
    "NOT NULL\n        )",
    "CREATE TABLE EncryptionKeys (\n            id INTEGER PRIMARY KEY,\n            key TEXT NOT "
    "NULL\n        )",
    "CREATE TABLE AppData (\n            id INTEGER PRIMARY KEY,\n            mobileno TEXT NOT "
    "NULL UNIQUE,\n"
    "            salt TEXT,\n            isotpsent BOOLEAN NOT NULL,\n            isotpverified "
    "BOOLEAN NOT NULL,\n"
    "            isnewuser BOOLEAN NOT NULL,\n            isshowwelcome BOOLEAN NOT NULL,\n"
    "            token TEXT,\n            pass TEXT\n        )",
    "CREATE TABLE EncryptedPass (\n            id INTEGER PRIMARY KEY,\n            uid TEXT NOT "
    "NULL,\n"
    "            credentials TEXT NOT NULL\n        )",
    "CREATE TABLE Pass (\n            id INTEGER PRIMARY KEY,\n            uid TEXT NOT NULL,\n"
    "            name TEXT NOT NULL,\n            url TEXT NOT NULL,\n            onlyble BOOLEAN "
    "NOT NULL,\n"
    "            data TEXT NOT NULL,\n            passtype TEXT NOT NULL,\n            passperiod "
    "TEXT NOT NULL\n        )",
    "CREATE TABLE PassUsage (\n            id INTEGER PRIMARY KEY,\n            uid TEXT NOT "
    "NULL,\n"
    "            usage_count INTEGER NOT NULL DEFAULT 0,\n            last_used TIMESTAMP NOT "
    "NULL\n        )",
    "CREATE TABLE EncryptedSharedPass (\n            id INTEGER PRIMARY KEY,\n            uid TEXT "
    "NOT NULL,\n"
    "            credentials TEXT NOT NULL\n        )",
    "CREATE TABLE SharedPass (\n            id INTEGER PRIMARY KEY,\n            uid TEXT NOT "
    "NULL,\n"
    "            name TEXT NOT NULL,\n            url TEXT NOT NULL,\n            onlyble BOOLEAN "
    "NOT NULL,\n"
    "            data TEXT NOT NULL,\n            passtype TEXT NOT NULL,\n            passperiod "
    "TEXT NOT NULL\n        )",
    "CREATE TABLE Directory (\n            id INTEGER PRIMARY KEY,\n            dataid TEXT NOT "
    "NULL,\n"
    "            mobileno TEXT NOT NULL,\n            name TEXT NOT NULL,\n            email TEXT "
    "NOT NULL\n        )",
    "CREATE TABLE Ble (\n            id INTEGER PRIMARY KEY,\n            mobileno TEXT NOT NULL "
    "UNIQUE,\n"
    "            isble BOOLEAN NOT NULL,\n            bleid TEXT NOT NULL\n        )",
    "CREATE TABLE AppSettings (\n            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            systemstart BOOLEAN NOT NULL DEFAULT FALSE,\n"
    "            autodeviceconnect BOOLEAN NOT NULL DEFAULT FALSE,\n"
    "            maxauthtime INTEGER NOT NULL DEFAULT 2 CHECK(maxauthtime >= 2 AND maxauthtime <= "
    "10),\n"
    "            main_window_hidden BOOLEAN NOT NULL DEFAULT FALSE,\n"
    "            utility_window_hidden BOOLEAN NOT NULL DEFAULT FALSE\n        )",
    "CREATE TABLE AuthSettings (\n            id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "            mkey_auth_timestamp TEXT,\n            ble_auth_timestamp TEXT\n        )",
};

TEST_F(DbTest, FreshDataFolderHoldsTheExactSchemaPrivateFilesAndTheAuthRow) {
  // The folder and the file are open to their owner only.
  EXPECT_EQ(mode_of(home.data_folder()), 0700u);
  EXPECT_EQ(mode_of(home.database_file()), 0600u);

  // SQLite stores "CREATE TABLE" for "CREATE TABLE IF NOT EXISTS".
  auto tables = column_texts(
      "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name != "
      "'sqlite_sequence' ORDER BY rowid");
  // Must stop the test on a mismatch, because the loop below indexes the expected list by the
  // number of tables found.
  ASSERT_EQ(tables.size(), std::size(kExpectedSchema));
  for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(tables[i], kExpectedSchema[i]) << i;
  // Only the automatic indexes of the two UNIQUE columns; no triggers or views.
  EXPECT_EQ(column_texts("SELECT name FROM sqlite_schema WHERE type IN ('index','trigger','view') "
                         "ORDER BY name"),
            (std::vector<std::string>{"sqlite_autoindex_AppData_1", "sqlite_autoindex_Ble_1"}));
  // Joining text with NULL gives NULL in SQL, so ifnull turns each unset timestamp into 'N'.
  // "1,N,N" is one row with id 1 and both times unset.
  EXPECT_EQ(column_texts("SELECT id || ',' || ifnull(mkey_auth_timestamp,'N') || ',' || "
                         "ifnull(ble_auth_timestamp,'N') FROM AuthSettings"),
            std::vector<std::string>{"1,N,N"});
  // AuthSettings is left out because it starts with the row checked above.
  for (const char* table : db::kTableNames) {
    if (std::string(table) != "AuthSettings") {
      EXPECT_EQ(count_rows(table), 0) << table;
    }
  }
}

TEST_F(DbTest, CreateTablesAgainKeepsRowsAndRestoresAMissingAuthRow) {
  // Marks both columns, so a second create_tables that replaced the row would show as lost values.
  exec("UPDATE AuthSettings SET mkey_auth_timestamp = 'm', ble_auth_timestamp = 'b'");
  exec(
      "INSERT INTO Pass (uid,name,url,onlyble,data,passtype,passperiod) VALUES "
      "('u','n','x',0,'d','t','p')");
  {
    auto c = db::get_db_connection();
    ASSERT_TRUE(c.ok());
    // The tables exist already, so this run must succeed without touching what they hold.
    ASSERT_TRUE(db::create_tables(c->handle()).ok());
  }
  EXPECT_EQ(column_texts("SELECT mkey_auth_timestamp || ble_auth_timestamp FROM AuthSettings"),
            std::vector<std::string>{"mb"});
  EXPECT_EQ(count_rows("Pass"), 1);

  // Now the table is there but its row is not, which shows that the row is restored apart from the
  // table.
  exec("DELETE FROM AuthSettings");
  {
    auto c = db::get_db_connection();
    ASSERT_TRUE(db::create_tables(c->handle()).ok());
  }
  // "1N" is the fresh row: id 1, with the old 'm' gone.
  EXPECT_EQ(column_texts("SELECT id || ifnull(mkey_auth_timestamp,'N') FROM AuthSettings"),
            std::vector<std::string>{"1N"});
}

TEST_F(DbTest, CreateTablesStopsAtTheFirstFailingStatement) {
  // An index of that name, made by another program, makes CREATE fail.
  exec("DROP TABLE Pass");
  // SQLite keeps tables and indexes in one namespace, and the table had to be dropped first to
  // free the name. IF NOT EXISTS passes over an existing table but not an index of that name.
  exec("CREATE INDEX Pass ON Ble (bleid)");
  // AuthSettings comes after Pass in the creation order. With it dropped, its absence at the end
  // shows that the run stopped at Pass.
  exec("DROP TABLE AuthSettings");
  auto c = db::get_db_connection();
  auto made = db::create_tables(c->handle());
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().kind(), AppError::Kind::DatabaseError);
  // The detail carries SQLite's own message, which names the object in the way.
  EXPECT_NE(made.error().detail().find("Pass"), std::string::npos) << made.error().detail();
  // The later AuthSettings table was not made.
  EXPECT_TRUE(column_texts("SELECT name FROM sqlite_schema WHERE name = 'AuthSettings'").empty());
}

TEST_F(DbTest, TableConstraintsHoldAsDeclared) {
  struct Case {
    const char* sql;
    bool ok;
  };
  // The cases run in order on one connection and build on each other: the second Ble insert fails
  // only because the first stored the same mobileno. For maxauthtime, 2 and 10 are the accepted
  // ends of the range, with 1 and 11 just outside.
  const Case cases[] = {
      {"INSERT INTO AppSettings (maxauthtime) VALUES (1)", false},
      {"INSERT INTO AppSettings (maxauthtime) VALUES (11)", false},
      {"INSERT INTO AppSettings (maxauthtime) VALUES (2)", true},
      {"INSERT INTO AppSettings (maxauthtime) VALUES (10)", true},
      {"INSERT INTO AuthSettings (id) VALUES (2)", false},
      {"INSERT INTO Ble (mobileno,isble,bleid) VALUES ('m',1,'a')", true},
      {"INSERT INTO Ble (mobileno,isble,bleid) VALUES ('m',1,'b')", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sqlite3_exec(raw(), c.sql, nullptr, nullptr, nullptr) == SQLITE_OK, c.ok) << c.sql;
  }
  // Emptied tables: plain ids start again, AppSettings ids keep rising.
  exec("DELETE FROM AppSettings");
  // DEFAULT VALUES works because each column has a default, and the default maxauthtime of 2
  // passes the check.
  exec("INSERT INTO AppSettings DEFAULT VALUES");
  // The two accepted inserts took ids 1 and 2. AUTOINCREMENT remembers the highest id after the
  // rows are gone, so the next is 3; the refused inserts used none up.
  EXPECT_EQ(column_texts("SELECT id FROM AppSettings"), std::vector<std::string>{"3"});
  exec("DELETE FROM Ble");
  exec("INSERT INTO Ble (mobileno,isble,bleid) VALUES ('m',1,'a')");
  // Without AUTOINCREMENT the next id is one above the largest present, which is 1 in an empty
  // table. Code that remembers rows by id has to allow for such reuse.
  EXPECT_EQ(column_texts("SELECT id FROM Ble"), std::vector<std::string>{"1"});
}

// Leaves the database unopened in SetUp, so a test can arrange a failure before the first borrow.
class NoSchemaTest : public DbTest {
 protected:
  // The constructor runs before SetUp, which reads this flag.
  NoSchemaTest() { create_schema_ = false; }
};

TEST_F(NoSchemaTest, DataFolderThatCannotBeMadeLeavesThePoolAbsent) {
  // The parent folders are real, so the file put in the last position is the only obstacle.
  std::filesystem::create_directories(home.data_folder().parent_path());
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // pool looks for the folder.
  std::ofstream(home.data_folder()) << "a file where the folder should be";
  // Drops any earlier pool state, so the next borrow has to work out the path again.
  db::reset_db_pool_for_tests(testing_db::small_pool_settings());

  auto first = db_crud::blocking::read_ble();
  auto second = db_crud::blocking::read_platform_id();
  // Both calls give the same general error; the actual reason appears only in the log.
  for (const auto* r : {&first.error(), &second.error()}) {
    EXPECT_EQ(r->kind(), AppError::Kind::InternalError);
    EXPECT_EQ(r->display(), "Internal error: Pool not initialized");
  }
  auto records = logs.all();
  // Guards the indexing below.
  ASSERT_GE(records.size(), 2u);
  // The call's own record comes before the path failure, which shows that the pool is built during
  // the first borrow and not at the reset.
  EXPECT_EQ(records[0].message, "db_crud: read_ble called");
  EXPECT_EQ(records[0].file, "src/database/db_crud");
  EXPECT_EQ(records[1].message, "get_database_url Failed to get database URL");
  EXPECT_EQ(records[1].level, LogLevel::Error);
  EXPECT_EQ(records[1].object, (nlohmann::json{{"error", "Failed to create data directory"}}));
  EXPECT_EQ(records[1].file, "src/database/lib");
  // Two operations ran but the path failed once, so the failed build is remembered and not tried
  // again. The "not initialized" record is written for each borrow, hence 2.
  EXPECT_EQ(logs.count("get_database_url Failed to get database URL"), 1);
  EXPECT_EQ(logs.count("db_crud: read_ble called"), 1);
  EXPECT_EQ(logs.count("get_db_connection Connection pool is not initialized"), 2);
}

TEST_F(NoSchemaTest, NoHomeAtAllGivesTheProjectDirectoriesError) {
  // Both variables have to go, as either one could still lead to a data folder.
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  auto url = db::get_database_url();
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "Failed to obtain project directories");
}

}  // namespace
}  // namespace vx
