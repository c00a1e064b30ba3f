/*
 * Sends spdlog records through the sink that feeds the logger and checks which ones become rows of
 * the run's CSV file. The parameterised half builds a filter and a sink by hand, so one record
 * meets one filter with nothing installed globally. The other half installs the sink with
 * init_logger() and logs through a named logger and through spdlog's default one. Both halves call
 * written() before they read the captured rows.
 */
#include "logger/console_facade.hpp"

#include <spdlog/spdlog.h>

#include "logger_fixture.hpp"
#include "logger/logger_state.hpp"

namespace vx::logger::test {
namespace {

struct FacadeCase {
  const char* name;
  std::optional<std::string> variable;  // none: unset, so "info"
  std::string target;
  spdlog::level::level_enum level;
  const char* source_file;                   // null: no source location
  std::optional<std::string> written_level;  // none: dropped
  friend void PrintTo(const FacadeCase& c, std::ostream* os) { *os << c.name; }
};

class FacadeFilter : public LoggerTest, public ::testing::WithParamInterface<FacadeCase> {};

TEST_P(FacadeFilter, PassesOnlyAdmittedRecords) {
  const auto& c = GetParam();
  LogFilter filter = LogFilter::parse(c.variable.value_or("info"));
  // The two targets are switched off after the text is parsed, so they win over it: with
  // "libcurl=trace" an error from libcurl is still dropped.
  filter.switch_off(kHttpClientTarget);
  filter.switch_off(kWebSocketTarget);
  FacadeSink sink(std::move(filter));
  spdlog::source_loc where =
      c.source_file ? spdlog::source_loc{c.source_file, 42, "f"} : spdlog::source_loc{};
  sink.log(spdlog::details::log_msg(where, c.target, c.level, "facade says hi"));
  written();
  auto rows = capture_->texts(Output::CsvFile);
  if (!c.written_level) {
    // rows.front() is evaluated only when the check fails, and then there is at least one row.
    EXPECT_TRUE(rows.empty()) << rows.front();
    return;
  }
  ASSERT_EQ(rows.size(), 1u);
  std::string location = c.source_file ? std::string(c.source_file) + ":42" : "unknown:0";
  // For default_passes_info the text looked for is ",info,src/lib.cpp:42,facade says hi,". The
  // comma after the message belongs to the empty object column.
  EXPECT_NE(rows[0].find("," + *c.written_level + "," + location + ",facade says hi,\n"),
            std::string::npos)
      << rows[0];
}

// With "warn,vormilex_desktop::db=debug" the pool target falls under the db directive and passes
// debug, while the bare target falls back to warn and loses info. In "loud,info" the unknown word
// is passed over and info still counts.
INSTANTIATE_TEST_SUITE_P(
    Directives, FacadeFilter,
    ::testing::Values(
        FacadeCase{"default_drops_debug", std::nullopt, "vormilex_desktop", spdlog::level::debug,
                   "src/lib.cpp", std::nullopt},
        FacadeCase{"default_passes_info", std::nullopt, "vormilex_desktop", spdlog::level::info,
                   "src/lib.cpp", "info"},
        FacadeCase{"no_source_location", std::nullopt, "vormilex_desktop", spdlog::level::warn,
                   nullptr, "warning"},
        FacadeCase{"critical_is_error", std::nullopt, "vormilex_desktop", spdlog::level::critical,
                   "a.cpp", "error"},
        FacadeCase{"http_client_off", "trace", "libcurl", spdlog::level::warn, "a.c", std::nullopt},
        FacadeCase{"websocket_off", "trace", "boost_beast::websocket", spdlog::level::warn, "a.c",
                   std::nullopt},
        FacadeCase{"switch_off_replaces_variable", "libcurl=trace", "libcurl", spdlog::level::err,
                   "a.c", std::nullopt},
        FacadeCase{"shell_target_dropped", "trace", "gtk::window", spdlog::level::info, "a.c",
                   std::nullopt},
        FacadeCase{"shell_target_at_trace_passes", "trace", "gtk::window", spdlog::level::trace,
                   "a.c", "trace"},
        FacadeCase{"shell_source_folder_dropped", "info", "vormilex_desktop", spdlog::level::info,
                   "/build/webkit-2.50.6/Source/x.cpp", std::nullopt},
        FacadeCase{"closest_target_wins", "warn,vormilex_desktop::db=debug",
                   "vormilex_desktop::db::pool", spdlog::level::debug, "a.cpp", "debug"},
        FacadeCase{"other_target_uses_default", "warn,vormilex_desktop::db=debug",
                   "vormilex_desktop", spdlog::level::info, "a.cpp", std::nullopt},
        FacadeCase{"bad_directive_skipped", "loud,info", "vormilex_desktop", spdlog::level::info,
                   "a.cpp", "info"},
        FacadeCase{"off_switches_all", "off", "vormilex_desktop", spdlog::level::critical, "a.cpp",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerTest, InitLoggerReadsTheVariableAndInstallsOnce) {
  ::setenv(kLogFilterVariable, "debug", 1);
  // The filter text is taken during this call: the variable is gone before the debug record below
  // is logged, yet that record passes.
  ASSERT_TRUE(init_logger().ok());
  ::unsetenv(kLogFilterVariable);
  // A second install is refused and leaves the first one working, as the rows below show.
  auto second = init_logger();
  EXPECT_FALSE(second.ok());
  auto lib = facade_logger("vormilex_desktop::lib");
  lib->log(spdlog::source_loc{"src/lib.cpp", 9, "run"}, spdlog::level::debug, "build_number,{}",
           "unknown");
  lib->trace("too verbose");
  // This goes through spdlog's default logger, so the install must cover that one too. The call
  // carries no source location, hence "unknown:0".
  spdlog::info("logger init done");
  written();
  auto rows = capture_->texts(Output::CsvFile);
  // Two rows, because the trace record lies below the debug level.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(",debug,src/lib.cpp:9,"), std::string::npos);
  EXPECT_NE(rows[0].find("build_number,unknown"), std::string::npos);
  EXPECT_NE(rows[1].find(",info,unknown:0,logger init done,"), std::string::npos);
  // The installed sink belongs to the process, not to the fixture, so it is taken out before other
  // tests run.
  testing::uninstall_facade_sink();
}

}  // namespace
}  // namespace vx::logger::test
