/*
 * Checks the recorder that other tests use to see what was logged. It takes in records, console
 * lines and standard-error lines in call order, can be limited to chosen files or targets, and can
 * wait for records from other threads.
 */
#include "logger/log_record.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vx {
namespace {

TEST(LogRecorderTest, SeesRecordsConsoleLinesAndStandardErrorInCallOrder) {
  testing::LogRecorder all;
  // The names match the file of a record as well as the target of a console line, so mine keeps
  // one of each.
  testing::LogRecorder mine(testing::LogRecorder::files({"src/a_module", "a_target"}));
  log_record("a record", LogLevel::Warning, nlohmann::json{{"k", 1}}, "src/a_module");
  // Has to stay directly below the call whose line number it works out.
  const auto line = __LINE__ - 1;
  log_record("another module's record", LogLevel::Info, "src/other");
  console_log(LogLevel::Error, "a console line", "a_target");
  stderr_log("a standard-error line");

  auto seen = all.records();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].file, "src/a_module");
  EXPECT_EQ(seen[0].line, static_cast<std::uint32_t>(line));
  EXPECT_EQ(seen[0].object, (nlohmann::json{{"k", 1}}));
  EXPECT_FALSE(seen[0].console || seen[0].standard_error);
  EXPECT_TRUE(seen[2].console);
  EXPECT_EQ(seen[2].file, "a_target");
  EXPECT_EQ(seen[2].level, LogLevel::Error);
  EXPECT_TRUE(seen[3].standard_error);
  EXPECT_FALSE(seen[3].console);

  EXPECT_EQ(mine.messages(), (std::vector<std::string>{"a record", "a console line"}));
  EXPECT_EQ(all.with_message("a console line").size(), 1u);
}

TEST(LogRecorderTest, WaitsForRecordsMadeOnOtherThreads) {
  testing::LogRecorder recorder;
  std::thread writer([] {
    for (int i = 0; i < 3; ++i) log_record("tick", LogLevel::Info, "src/a_module");
  });
  EXPECT_TRUE(recorder.wait_for_count("tick", 3));
  writer.join();
  // A fourth tick never comes, so this wait must end at its limit of 50 and return false.
  EXPECT_FALSE(recorder.wait_for_count("tick", 4, 50));
  EXPECT_TRUE(recorder.wait_until([](const auto& seen) { return seen.size() == 3; }));
}

}  // namespace
}  // namespace vx
