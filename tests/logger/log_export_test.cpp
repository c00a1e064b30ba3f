/*
 * Checks the export of stored logs to a CSV file in the download folder. An export first writes
 * out what is still buffered, then reads the newest rows up to a limit, quotes each field and
 * saves the text under a name built from the mobile number and the local time. The tests look at
 * the text itself through csv_text(), or at the whole command through export_logs(), which answers
 * with a JSON object holding "result" and either "path" or "message". The fixture prepares the
 * database first, so tests can open it directly and plant rows.
 */
#include "logger/log_export.hpp"

#include "logger_fixture.hpp"
#include "logger/csv_text.hpp"
#include "logger/log_buffer.hpp"
#include "logger/log_db_batch.hpp"
#include "logger/logger_state.hpp"

namespace vx::logger::test {
namespace {

// block_on needs a default-constructible result.
Task<std::optional<Result<std::string, std::string>>> csv_text_task() {
  co_return co_await export_logs_as_csv();
}

class LogExportTest : public LoggerTest {
 protected:
  Result<std::string, std::string> csv_text() { return *run(csv_text_task()); }
  void SetUp() override {
    LoggerTest::SetUp();
    ASSERT_TRUE(run(logger_initialized()));
  }
  // Directory order is unspecified, so callers should rely on the number of files or on a single
  // entry.
  std::vector<fs::path> exported_files() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(download_)) out.push_back(e.path());
    return out;
  }
};

TEST_F(LogExportTest, NewestRowsFirstEveryFieldQuoted) {
  LogMessage first = page_record("plain");
  first.timestamp = fixed_time(19800, 345'000'000);
  LogMessage second =
      page_record("a, \"b\"\nc", LogLevel::Warning, nlohmann::json{{"b", 1}, {"a", 2}});
  second.timestamp = fixed_time(0);
  run(write_logs_to_db({first, second}, "2.1.0-release.20260402.33-unknown"));
  {
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READWRITE);
    // Inserted by hand to get a NULL object, which must export as an empty quoted field, just like
    // empty text.
    db.exec(
        "INSERT INTO logs (version_name, timestamp, level, file, lineno, message, object) "
        "VALUES ('v', 't', 'info', 'f', '1', 'null object', NULL)");
  }
  // Still in the buffer when the export starts: written first, exported newest.
  LogMessage pending = page_record("pending");
  pending.timestamp = fixed_time(0);
  // Put straight into the buffer, so it carries no version name of its own. It gets the current
  // one, "unknown", when the export writes it out.
  log_buffer_append(pending);

  auto csv = csv_text();
  ASSERT_TRUE(csv) << csv.error();
  // Rows come newest first by insertion, not by their time stamps: the pending record was stored
  // last and so leads. Quotes inside a field are doubled, and the line break in the message stays
  // as it is within the quotes.
  EXPECT_EQ(
      *csv,
      "version_name,timestamp,level,file,lineno,message,object\n"
      "\"unknown\",\"2026-04-02T10:00:12+00:00\",\"info\",\"settings.js\",\"3\",\"pending\",\"\"\n"
      "\"v\",\"t\",\"info\",\"f\",\"1\",\"null object\",\"\"\n"
      "\"2.1.0-release.20260402.33-unknown\",\"2026-04-02T10:00:12+00:00\",\"warning\","
      "\"settings.js\",\"3\",\"a, \"\"b\"\"\nc\",\"{\"\"a\"\":2,\"\"b\"\":1}\"\n"
      "\"2.1.0-release.20260402.33-unknown\",\"2026-04-02T15:30:12.345+05:30\",\"info\","
      "\"settings.js\",\"3\",\"plain\",\"\"\n");
  EXPECT_TRUE(log_buffer_empty());
  EXPECT_EQ(count_console("export_logs_as_csv: buffer had 1 pending entries"), 1u);
  // Four rows: two from the batch, the one inserted by hand and the pending one.
  EXPECT_EQ(count_console("export_logs_as_csv: exported 4 rows, csv bytes=" +
                          std::to_string(csv->size())),
            1u);
}

TEST_F(LogExportTest, KeepsTheNewest3000Rows) {
  {
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READWRITE);
    // One transaction around the 5000 inserts spares a commit to disk for each of them.
    db.exec("BEGIN");
    SQLite::Statement ins(db,
                          "INSERT INTO logs (version_name, timestamp, level, file, lineno, "
                          "message, object) VALUES ('v','t','info','f','1',?1,'')");
    for (int i = 1; i <= 5000; ++i) {
      ins.bind(1, "m" + std::to_string(i));
      ins.exec();
      // SQLite needs the statement reset before it can be bound and run again.
      ins.reset();
    }
    db.exec("COMMIT");
  }
  auto csv = csv_text();
  ASSERT_TRUE(csv);
  std::istringstream in(*csv);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The header and 3000 rows. The newest is m5000 and the oldest kept is m2001, since 5000 - 3000
  // = 2000 older ones are left out.
  ASSERT_EQ(lines.size(), 3001u);
  EXPECT_NE(lines[1].find("\"m5000\""), std::string::npos);
  EXPECT_NE(lines[3000].find("\"m2001\""), std::string::npos);
}

TEST_F(LogExportTest, EmptyLogGivesTheHeaderAndOk) {
  // An empty table is no error: the file is still made and holds only the header line.
  auto reply = run(export_logs("unknown"));
  ASSERT_EQ(reply["result"], "ok") << reply.dump();
  fs::path path = reply["path"].get<std::string>();
  EXPECT_EQ(path.parent_path(), download_);
  EXPECT_EQ(read_file(path), "version_name,timestamp,level,file,lineno,message,object\n");
  EXPECT_EQ(file_mode(path), 0600u);
  written();
  auto csv_rows = capture_->texts(Output::CsvFile);
  // The command logs once when it is called and once after the file is written. The second record
  // names the path.
  ASSERT_EQ(csv_rows.size(), 2u);
  EXPECT_NE(csv_rows[0].find("src/front_commands:"), std::string::npos);
  EXPECT_NE(csv_rows[0].find(",front_commands exportlogs called,\n"), std::string::npos);
  EXPECT_NE(csv_rows[1].find("front_commands exportlogs file written"), std::string::npos);
  EXPECT_NE(csv_rows[1].find(path.string()), std::string::npos);
}

// A number as the page sends it, and the form that may stand in a file name.
struct NameCase {
  std::string mobileno;
  std::string safe;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.mobileno; }
};

class ExportFileNames : public LogExportTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ExportFileNames, StayInsideTheDownloadFolder) {
  const auto& c = GetParam();
  EXPECT_EQ(export_safe_mobile_number(c.mobileno), c.safe);
  auto at = instant_of(fixed_time().utc);
  // The instant is 10:00:12 UTC. With an offset of 19800 seconds the name shows the local time,
  // 15:30:12.
  EXPECT_EQ(export_file_name(c.mobileno, at, 19800),
            "Vormilex_Desktop_" + c.safe + "_20260402_153012.csv");

  auto reply = run(export_logs(c.mobileno));
  ASSERT_EQ(reply["result"], "ok") << reply.dump();
  auto files = exported_files();
  // Exactly one file directly in the download folder, under the path given in the reply, shows
  // that the number did not steer the export elsewhere.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], fs::path(reply["path"].get<std::string>()));
  auto name = files[0].filename().string();
  EXPECT_EQ(name.rfind("Vormilex_Desktop_" + c.safe + "_", 0), 0u) << name;
  EXPECT_EQ(file_mode(files[0]), 0600u);
}

// Digits and the leading plus stay, while other characters become one underscore each:
// "../../etc/passwd" has 16 characters and gives 16 underscores, letters included. The word
// "unknown" is kept as it is, and an empty number turns into it.
INSTANTIATE_TEST_SUITE_P(D4, ExportFileNames,
                         ::testing::Values(NameCase{"9876543210", "9876543210"},
                                           NameCase{"+919876543210", "+919876543210"},
                                           NameCase{"unknown", "unknown"}, NameCase{"", "unknown"},
                                           NameCase{"../../etc/passwd", std::string(16, '_')},
                                           NameCase{"98/76", "98_76"},
                                           NameCase{"\"98\" 76", "_98__76"}));

TEST_F(LogExportTest, ExistingFileIsReplacedButALinkIsNotFollowed) {
  auto at = logger::local_now();
  // A link under every name the export may take in the next seconds.
  fs::path target = root_ / "outside.txt";
  std::ofstream(target) << "keep";
  // The file name has a resolution of one second, so links are laid for the current second and the
  // four after it. The export has to pick its name within that span.
  for (int s = 0; s < 5; ++s) {
    fs::create_symlink(target,
                       download_ / export_file_name("1", at.instant + std::chrono::seconds(s),
                                                    at.utc_offset_seconds));
  }
  auto reply = run(export_logs("1"));
  EXPECT_EQ(reply["result"], "error");
  // The export must fail instead of writing through the link, so the file it points to keeps its
  // content.
  EXPECT_EQ(read_file(target), "keep");
  written();
  EXPECT_TRUE(capture_->any_contains("front_commands exportlogs write error"));
}

TEST_F(LogExportTest, UnreadableTableFailsTheExport) {
  {
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READWRITE);
    // X'3132' is a blob with the bytes of "12". SQLite does not convert a blob to text on insert,
    // so the export meets a column of the wrong type and gives up as a whole instead of leaving
    // the row out.
    db.exec(
        "INSERT INTO logs (version_name, timestamp, level, file, lineno, message, object) "
        "VALUES ('v', 't', 'info', 'f', X'3132', 'lineno stored as a blob', '')");
  }
  auto reply = run(export_logs("1"));
  EXPECT_EQ(reply["result"], "error");
  EXPECT_TRUE(exported_files().empty());

  {
    SQLite::Database db(log_db_path().string(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE logs");
  }
  reply = run(export_logs("1"));
  // SQLite's own message is passed on to the page unchanged.
  EXPECT_EQ(reply, (nlohmann::json{{"result", "error"}, {"message", "no such table: logs"}}));
  written();
  EXPECT_TRUE(capture_->any_contains("front_commands exportlogs csv error"));
  EXPECT_TRUE(exported_files().empty());
}

TEST_F(LogExportTest, UnwritableFolderAnswersTheSystemError) {
  fs::remove_all(download_);
  auto reply = run(export_logs("1"));
  EXPECT_EQ(reply["result"], "error");
  // Error 2 is ENOENT: the export does not create the download folder again.
  EXPECT_EQ(reply["message"], "No such file or directory (os error 2)");
}

// Built on LoggerTest, because the SetUp of LogExportTest would already have opened the database
// before the folder could be blocked.
TEST_F(LoggerTest, ExportWithoutPoolAnswersAndWritesNothing) {
  std::ofstream(root_ / "blocker") << "x";
  folders::set_folder_override(root_ / "blocker" / "data", download_);
  auto reply = run(export_logs("1"));
  EXPECT_EQ(reply,
            (nlohmann::json{{"result", "error"}, {"message", "Log database not available"}}));
  EXPECT_TRUE(fs::is_empty(download_));
  EXPECT_EQ(count_console("export_logs_as_csv: pool not available"), 1u);
}

TEST(CsvQuoteField, QuotesAndDoublesQuotes) {
  // Quotes are added even where nothing needs them, so an empty field becomes a pair of quotes.
  // The run's own CSV file quotes only where it must.
  EXPECT_EQ(csv_quote_field(""), "\"\"");
  EXPECT_EQ(csv_quote_field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_quote_field("a,b\nc"), "\"a,b\nc\"");
}

}  // namespace
}  // namespace vx::logger::test
