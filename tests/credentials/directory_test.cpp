// The user directory: fetched and saved through the back end, the local
// Directory table emptied only once the back end has answered, and read back.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "flows/directory/directory_commands.hpp"
#include "flows/directory/directory_log.hpp"
#include "creds_env.hpp"
#include "storage/db_crud/db_crud.hpp"
#include "records/structs/db_rows_json.hpp"

namespace vx::testing {
namespace {

namespace dp = directory_processing;
using nlohmann::json;

// What the pages send: entries joined by the separator, quotes and line
// breaks inside them.
const std::string kDirectoryText =
    R"({"id":"1","name":"Ann \"A\"","mobile":"+1555","email":"a@x.test"}_#&#_)"
    "{\"id\":\"2\",\"name\":\"Bo\\nB\",\"mobile\":\"+1666\",\"email\":\"\"}\n";

// Adds a log recorder to the shared fixture. As a member it exists before SetUp runs, and it
// listens only to the two log files named below.
class DirectoryTest : public CredsTest {
 protected:
  void SetUp() override { CredsTest::SetUp(); }
  void TearDown() override { CredsTest::TearDown(); }

  // The page storing entries after a fetch.
  void store_entries() {
    // Leaves two rows, with the numbers "+11" and "+12". Tests call it again whenever a command
    // has emptied the table, since a count of 0 proves something only if rows were there before.
    for (const char* id : {"1", "2"}) {
      auto made = db_crud::blocking::create_directory_record(
          {id, std::string("+1") + id, std::string("name ") + id, "e@x.test"});
      ASSERT_TRUE(made.ok()) << made.error().display();
    }
  }

  // The records since the last call.
  std::vector<testing::RecordedLog> log_records() {
    // The records are copied before the recorder is cleared, so each call returns only what was
    // logged since the one before.
    auto out = recorder_.records();
    recorder_.clear();
    return out;
  }

 private:
  testing::LogRecorder recorder_{
      testing::LogRecorder::files({dp::kDirectoryLogFile, dp::kFrontCommandsLogFile})};
};

// Walks through a save, a fetch and two reads, filling the table again before each step that
// should empty it or read it.
TEST_F(DirectoryTest, SaveFetchAndReadTheDirectory) {
  store_entries();
  auto saved = run(dp::savedirectory(test_support::test_login_env(), kDirectoryText, kOwner));
  ASSERT_TRUE(saved.ok()) << saved.error().to_json();
  EXPECT_EQ(decrypted_save_directory_api_to_json(*saved),
            R"({"message":"directory saved","share":true})");
  // The expected text is built by the JSON library because the directory text itself is full of
  // quotes and line breaks. It is sent as one string and not as parsed entries.
  EXPECT_EQ(
      opened_requests("saveuserdirectory"),
      std::vector<std::string>{(json{{"mobileno", kOwner}, {"record", kDirectoryText}}).dump()});
  EXPECT_EQ(count_rows("Directory"), 0);

  store_entries();
  auto fetched = run(dp::getdirectory(test_support::test_login_env()));
  ASSERT_TRUE(fetched.ok()) << fetched.error().to_json();
  // Byte for byte, separators and all; nothing of it is stored here.
  EXPECT_EQ(fetched->records, kDirectoryText);
  EXPECT_EQ(fetched->message, "directory");
  EXPECT_EQ(count_rows("Directory"), 0);
  // An empty table is a normal answer and gives an empty list, in contrast to a table that cannot
  // be read, which is an error.
  auto empty = run(dp::readdirectory());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(directory_list_to_json(*empty), "[]");

  store_entries();
  auto rows = run(dp::readdirectory());
  ASSERT_TRUE(rows.ok()) << rows.error().to_json();
  // The ids are 1 and 2 although four rows were stored and deleted before, so numbering starts
  // again once the table has been emptied.
  EXPECT_EQ(directory_list_to_json(*rows),
            R"([{"id":1,"dataid":"1","mobileno":"+11","name":"name 1","email":"e@x.test"},)"
            R"({"id":2,"dataid":"2","mobileno":"+12","name":"name 2","email":"e@x.test"}])");
  EXPECT_EQ(opened_requests("getuserdirectory"), std::vector<std::string>{R"({"nothing":"none"})"});

  // Only the two reads may have logged anything here. A successful save or fetch leaves no record
  // in either of the two files.
  std::size_t read_records = 0;
  for (const auto& record : log_records()) {
    EXPECT_EQ(record.message, "readdirectory called");
    EXPECT_EQ(record.level, LogLevel::Info);
    EXPECT_EQ(record.file, "src/front_commands");
    EXPECT_FALSE(record.object.has_value());
    ++read_records;
  }
  EXPECT_EQ(read_records, 2u);
  EXPECT_TRUE(events().take().empty());
}

struct DirectoryCommand {
  const char* name;
  const char* endpoint;
  std::function<Task<std::optional<std::string>>()> call;
};

// This list is built at program start, before any fixture exists. The lambdas put off the use of
// the login environment until a test runs them.
const std::vector<DirectoryCommand> kBoth = {
    {"getdirectory", "getuserdirectory",
     [] { return error_of(dp::getdirectory(test_support::test_login_env())); }},
    {"savedirectory", "saveuserdirectory",
     [] {
       return error_of(dp::savedirectory(test_support::test_login_env(), kDirectoryText, kOwner));
     }},
};

// The rows are stored once for both commands: if the first one wrongly emptied the table, its own
// check would fail before the second one runs.
TEST_F(DirectoryTest, AFailedCallKeepsTheStoredDirectory) {
  store_entries();
  for (const auto& command : kBoth) {
    SCOPED_TRACE(command.name);
    backend().script(command.endpoint,
                     json::array({{{"mode", "status_error"}, {"message", "try later"}}}));
    EXPECT_EQ(run(command.call()), internal_error("server status error: try later"));
    EXPECT_EQ(count_rows("Directory"), 2);
  }
}

// The back end answers well, but the local delete is refused. The command then fails with a fixed
// text, while the storage error goes only to the log.
TEST_F(DirectoryTest, AFailingLocalDeleteAnswersItsOwnTextAndLogsTheStorageError) {
  store_entries();
  exec_sql("CREATE TRIGGER keep BEFORE DELETE ON Directory BEGIN SELECT RAISE(ABORT, 'kept'); END");
  for (const auto& command : kBoth) {
    SCOPED_TRACE(command.name);
    backend().reset();
    // Both commands end with this same text, so a failed savedirectory also reports
    // "getdirectory".
    EXPECT_EQ(run(command.call()),
              internal_error("getdirectory delete_all_directory_records error"));
    EXPECT_EQ(count_rows("Directory"), 2);
    auto records = log_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "getdirectory delete_all_directory_records error");
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[0].file, "src/api_db_processing/directory_processing");
    // The log keeps the cause: 'kept' is the message raised by the trigger above, with the kind of
    // error put in front.
    EXPECT_EQ(records[0].object, (json{{"error", "Database error: kept"}}));
    // The request had already gone out when the delete failed. For savedirectory, this error
    // therefore does not mean that the back end turned the save down.
    EXPECT_EQ(opened_requests(command.endpoint).size(), 1u);
  }
}

// With the table gone, the read fails in storage, and the caller is told only that no directory
// was found.
TEST_F(DirectoryTest, AnUnreadableTableIsNotFound) {
  exec_sql("DROP TABLE Directory");
  EXPECT_EQ(run(error_of(dp::readdirectory())), internal_error("directory not found error"));
  auto records = log_records();
  // The one record is the note that the command was called; the storage error adds none to the
  // recorded files.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "readdirectory called");
}

}  // namespace
}  // namespace vx::testing
