/*
 * Checks the path of a single log record from write_log_record() or log_write() to its outputs. A
 * program record goes to the console and the run's CSV file; a page record goes to the buffer for
 * the database and, from warning level on, to the error report. Other tests cover the name, mode
 * and reuse of the CSV file, the order of rows, and what remains when the data folder, the CSV
 * file or the runtime is lacking. Since records are written in the background, tests call
 * written() before reading results, except where no runtime is set.
 */
#include <regex>

#include "logger_fixture.hpp"
#include "logger/log_buffer.hpp"
#include "logger/logger_state.hpp"
#include "logger/write_log_record.hpp"

namespace vx::logger::test {
namespace {

// One program record with the exact text expected on the console and in the CSV file. Without an
// object, object_line is none and the last CSV column stays empty.
struct LineCase {
  const char* name;
  std::string message;
  LogLevel level;
  std::optional<nlohmann::json> object;
  std::string console_line;
  std::optional<std::string> object_line;
  std::string csv_row;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramRecordForms : public LoggerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ProgramRecordForms, ConsoleLineAndCsvRow) {
  const LineCase& c = GetParam();
  LogMessage m;
  m.message = c.message;
  m.level = c.level;
  m.object = c.object;
  m.timestamp = fixed_time();
  // The backslash is kept in both outputs; the path is not rewritten.
  m.file = "src\\lib";
  m.lineno = 2638;
  m.is_console = true;
  run(log_write(m));
  written();

  auto lines = capture_->lines();
  std::vector<CapturedLine> console;
  for (auto& l : lines) {
    // The first record also sets up the logger, and the line about the new data folder is no part
    // of the record's output.
    if (l.output == Output::Console && l.text != "Logger created data directory") {
      console.push_back(l);
    }
  }
  ASSERT_EQ(console.size(), c.object_line ? 2u : 1u);
  EXPECT_EQ(console[0].text, c.console_line);
  EXPECT_EQ(console[0].foreground, level_colour(c.level));
  if (c.object_line) {
    EXPECT_EQ(console[1].text, *c.object_line);
    EXPECT_TRUE(console[1].bright_cyan);
  }
  auto csv_path = testing::run_csv_path();
  ASSERT_TRUE(csv_path);
  // Compares the whole file, so it also shows that the run's CSV file has no header line.
  EXPECT_EQ(read_file(*csv_path), c.csv_row);
  // A program record never reaches the buffer or the error report.
  EXPECT_TRUE(log_buffer_empty());
  EXPECT_TRUE(capture_->reports().empty());
}

// A CSV field is quoted only if it holds a comma, a quote or a line break: "lib logout called"
// stays bare, while the object column is quoted and has its inner quotes doubled. That column
// carries the "Object: " prefix, just like the console line.
INSTANTIATE_TEST_SUITE_P(
    Forms, ProgramRecordForms,
    ::testing::Values(
        LineCase{"plain", "lib logout called", LogLevel::Info, std::nullopt,
                 "[unknown] - 2026-04-02 15:30:12 info src\\lib:2638: lib logout called",
                 std::nullopt,
                 "unknown,2026-04-02 15:30:12,info,src\\lib:2638,lib logout called,\n"},
        LineCase{
            "object_keys_sorted", "init_setup keyechange_result Error", LogLevel::Error,
            nlohmann::json::parse(R"({"b":1,"a":2})"),
            "[unknown] - 2026-04-02 15:30:12 error src\\lib:2638: init_setup keyechange_result "
            "Error",
            "Object: {\"a\":2,\"b\":1}",
            "unknown,2026-04-02 15:30:12,error,src\\lib:2638,init_setup keyechange_result "
            "Error,\"Object: {\"\"a\"\":2,\"\"b\"\":1}\"\n"},
        LineCase{"message_needs_quotes", "a, \"b\"\nc", LogLevel::Warning, std::nullopt,
                 "[unknown] - 2026-04-02 15:30:12 warning src\\lib:2638: a, \"b\"\nc", std::nullopt,
                 "unknown,2026-04-02 15:30:12,warning,src\\lib:2638,\"a, \"\"b\"\"\nc\",\n"},
        LineCase{"success", "done", LogLevel::Success, std::nullopt,
                 "[unknown] - 2026-04-02 15:30:12 success src\\lib:2638: done", std::nullopt,
                 "unknown,2026-04-02 15:30:12,success,src\\lib:2638,done,\n"},
        LineCase{"trace", "t", LogLevel::Trace, std::nullopt,
                 "[unknown] - 2026-04-02 15:30:12 trace src\\lib:2638: t", std::nullopt,
                 "unknown,2026-04-02 15:30:12,trace,src\\lib:2638,t,\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerTest, OwnOffsetIsShownWhateverTheMachineZone) {
  // 10:00:12Z is 15:30:12 at +05:30 and 05:00:12 at -05:00.
  for (std::int32_t offset : {19800, -18000}) {
    LogMessage m = page_record("front line");
    // Turns the page record into a program record, which is what the CSV file takes.
    m.is_prod = false;
    m.is_console = true;
    m.timestamp = fixed_time(offset);
    run(log_write(m));
  }
  written();
  auto csv = read_file(*testing::run_csv_path());
  EXPECT_EQ(csv,
            "unknown,2026-04-02 15:30:12,info,settings.js:3,front line,\n"
            "unknown,2026-04-02 05:00:12,info,settings.js:3,front line,\n");
}

TEST_F(LoggerTest, CallWithNothingButAMessage) {
  write_log_record("readdirectory called");
  written();
  auto csv = read_file(*testing::run_csv_path());
  // Level, file and line fall back to info, "unkown file" and 0. The spelling is the one the
  // logger writes, so the pattern has to match it. Only the time is left open.
  std::regex row(
      R"(unknown,\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,info,unkown file:0,readdirectory called,\n)");
  EXPECT_TRUE(std::regex_match(csv, row)) << csv;
}

TEST_F(LoggerTest, VersionNameIsCopiedPerRecord) {
  write_log_record("before", std::nullopt, std::nullopt, "src/lib", 1);
  written();
  set_version_name("2.1.0-release.20260402.33-unknown");
  write_log_record("after", std::nullopt, std::nullopt, "src/lib", 2);
  written();
  auto csv = read_file(*testing::run_csv_path());
  EXPECT_NE(csv.find("unknown,"), std::string::npos);
  EXPECT_NE(csv.find("2.1.0-release.20260402.33-unknown,"), std::string::npos);
  // The new version name must first occur right after the first line break, at the start of the
  // second row. The first row therefore kept "unknown".
  EXPECT_EQ(csv.find("2.1.0-release.20260402.33-unknown,"), csv.find("\n") + 1);
}

TEST_F(LoggerTest, RecordsOfTheHttpClientLibraryAreDropped) {
  // The library is recognised by its source path. The record is dropped before the outputs split,
  // so not even its error level leads to a report.
  write_log_record("connect", LogLevel::Error, nlohmann::json{{"a", 1}},
                   "/usr/src/libcurl/lib/connect.c", 10);
  // A path that merely has to do with http is not taken for the library.
  write_log_record("kept", std::nullopt, std::nullopt, "src/utils/http", 11);
  written();
  for (const auto& l : capture_->lines()) EXPECT_EQ(l.text.find("connect"), std::string::npos);
  EXPECT_TRUE(capture_->reports().empty());
  EXPECT_NE(read_file(*testing::run_csv_path()).find("kept"), std::string::npos);
}

TEST_F(LoggerTest, CallsKeepTheirOrderInTheCsvFile) {
  for (int i = 0; i < 500; ++i) {
    write_log_record("n" + std::to_string(i), std::nullopt, std::nullopt, "src/lib", i);
  }
  written();
  std::istringstream in(read_file(*testing::run_csv_path()));
  std::string line;
  int i = 0;
  while (std::getline(in, line)) {
    // The commas on both sides keep n1 from matching n10 or n100.
    EXPECT_NE(line.find(",n" + std::to_string(i) + ","), std::string::npos) << line;
    ++i;
  }
  // Counting the lines also catches rows lost at the end, which the loop alone would not notice.
  EXPECT_EQ(i, 500);
}

TEST_F(LoggerTest, RunCsvFileIsPrivateAndNamedByUtcStart) {
  auto before = std::chrono::system_clock::now();
  write_log_record("x");
  written();
  auto after = std::chrono::system_clock::now();
  auto path = fs::path(*testing::run_csv_path());
  EXPECT_EQ(path.parent_path(), data_);
  EXPECT_EQ(file_mode(path), 0600u);
  EXPECT_EQ(file_mode(data_), 0700u);
  EXPECT_EQ(file_mode(log_db_path()), 0600u);
  // The system clock's own tick differs between platforms, while the name function is called with
  // nanoseconds.
  auto name_at = [](auto t) {
    return run_csv_file_name(std::chrono::time_point_cast<std::chrono::nanoseconds>(t));
  };
  // The name holds whole seconds of UTC. The second may change between the two readings, so the
  // name for either one is accepted.
  EXPECT_TRUE(path.filename() == name_at(before) || path.filename() == name_at(after))
      << path.filename();
  // 00:30 at +05:30 is 19:00 UTC of the day before.
  EXPECT_EQ(run_csv_file_name(
                instant_of(UtcDateTime{days_from_civil(2026, 4, 1) * 86400 + 19 * 3600, 0})),
            "log_20260401_190000.csv");
}

TEST_F(LoggerTest, RunCsvFileAppendsAndIsNeverTruncated) {
  // An earlier run that started in the same second left a file of that name.
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  fs::create_directories(data_);
  // The run's start second is not known in advance, so files are laid for this second and the next
  // four.
  for (int s = 0; s < 5; ++s) {
    std::ofstream(data_ / run_csv_file_name(now + std::chrono::seconds(s))) << "earlier run\n";
  }
  write_log_record("second", std::nullopt, std::nullopt, "src/lib", 5);
  written();
  auto csv = read_file(*testing::run_csv_path());
  // The earlier text must still be at the front, and the new row must follow it.
  EXPECT_EQ(csv.rfind("earlier run\n", 0), 0u);
  EXPECT_NE(csv.find("src/lib:5,second,\n"), std::string::npos);
}

TEST_F(LoggerTest, PageRecordsOnlyReachTheBufferAndWarningsTheReport) {
  run(log_write(page_record("page warned", LogLevel::Warning, nlohmann::json{{"b", 1}, {"a", 2}})));
  run(log_write(page_record("page succeeded", LogLevel::Success)));
  written();
  // Two records are far below the ten that start a batch, so both are still in the buffer, in call
  // order.
  auto buffered = log_buffer_drain();
  ASSERT_EQ(buffered.size(), 2u);
  EXPECT_EQ(buffered[0].message, "page warned");
  EXPECT_EQ(buffered[1].message, "page succeeded");
  auto reports = capture_->reports();
  // Only the warning is reported; success does not count as a problem.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "page warned");
  EXPECT_EQ(reports[0].report_level, "warning");
  EXPECT_EQ(reports[0].object_text, R"({"a":2,"b":1})");
  EXPECT_TRUE(capture_->texts(Output::CsvFile).empty());
  for (const auto& t : capture_->texts(Output::Console))
    EXPECT_EQ(t.find("page"), std::string::npos);
}

TEST_F(LoggerTest, RecordWithBothFlagsOffLeavesNoTrace) {
  LogMessage m = page_record("invisible", LogLevel::Error);
  // A page record has the console flag off already, so clearing this one leaves it without an
  // output, even at error level.
  m.is_prod = false;
  run(log_write(m));
  written();
  EXPECT_FALSE(capture_->any_contains("invisible"));
  EXPECT_TRUE(log_buffer_empty());
}

TEST_F(LoggerTest, WithoutALoggerEveryRecordOnlySaysSo) {
  // A file where the data folder should be: no path, no pool, no Logger.
  testing::reset_logger_state();
  std::ofstream(root_ / "blocker") << "x";
  folders::set_folder_override(root_ / "blocker" / "data", download_);
  write_log_record("program", LogLevel::Error);
  run(log_write(page_record("page", LogLevel::Warning)));
  written();
  // One such line for each of the two records, in place of their own text.
  EXPECT_EQ(count_console("Logger is not initialized"), 2u);
  EXPECT_FALSE(capture_->any_contains("program"));
  EXPECT_FALSE(capture_->any_contains("page"));
  EXPECT_TRUE(log_buffer_empty());
  EXPECT_FALSE(run(logger_initialized()));
  auto texts = capture_->texts(Output::Console);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Failed to get database URL: Failed to create data directory"),
            texts.end());
  // Appears once although two records and logger_initialized() needed the logger, so the failed
  // start is not repeated.
  EXPECT_EQ(count_console("Logger Database connection pool is not available."), 1u);
}

TEST_F(LoggerTest, CsvFileThatCannotBeOpenedLeavesBatchingWorking) {
  // Folders under the names the run's file could take in the next seconds.
  auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  fs::create_directories(data_);
  for (int s = 0; s < 5; ++s)
    fs::create_directory(data_ / run_csv_file_name(now + std::chrono::seconds(s)));
  write_log_record("program line");
  // Ten page records make a full batch, which shows that the database works without the CSV file.
  for (int i = 0; i < 10; ++i) run(log_write(page_record("page " + std::to_string(i))));
  written();
  EXPECT_FALSE(testing::run_csv_path());
  // Printed for the one program record. Page records do not go to the CSV file and so do not add
  // to the count.
  EXPECT_EQ(count_console("Logger is initialized but file_writer is not set"), 1u);
  EXPECT_TRUE(capture_->any_contains("program line"));  // the console line is still printed
  bool open_failure = false;
  for (const auto& t : capture_->texts(Output::Console)) {
    // The rest of the line holds the system's error details, so only its start is compared.
    open_failure |= t.rfind("Logger failed to open csv file , Os {", 0) == 0;
  }
  EXPECT_TRUE(open_failure);
  EXPECT_EQ(db_rows().size(), 10u);
}

TEST_F(LoggerTest, NoRuntimeMeansConsoleOnlyAtOnce) {
  reset_runtime_handle_for_tests();
  write_log_record("early", LogLevel::Warning, nlohmann::json{{"pin", "1234"}}, "src/lib", 7);
  // No written() here: without a runtime the lines are printed within the call itself, so they are
  // there when it returns.
  auto console = capture_->texts(Output::Console);
  ASSERT_EQ(console.size(), 2u);
  EXPECT_NE(console[0].find("warning src/lib:7: early"), std::string::npos);
  // The value under "pin" is masked before the object is printed.
  EXPECT_EQ(console[1], R"(Object: {"pin":"[redacted]"})");
  // The early path goes around the logger's set-up, so no database file appears.
  EXPECT_FALSE(fs::exists(log_db_path()));
  // Puts the fixture's runtime back, since the code that follows this test may depend on it.
  set_runtime_handle(runtime_);
}

TEST_F(LoggerTest, FirstRecordInitialisesTheLoggerOnce) {
  write_log_record("first");
  EXPECT_TRUE(run(logger_initialized()));
  written();
  // Kept to show that asking again neither opens a second CSV file nor changes its name, even if
  // the clock has moved on.
  auto path = testing::run_csv_path();
  EXPECT_TRUE(run(logger_initialized()));
  EXPECT_EQ(testing::run_csv_path(), path);
  EXPECT_EQ(count_console("Logger created data directory"), 1u);
}

}  // namespace
}  // namespace vx::logger::test
