/*
 * Checks that values under secret key names are removed from logged objects, while the rest stays
 * readable. One object full of marked secrets goes through the program's record call, the page's
 * log_write, the error report and the export, and the outputs are then searched for each marker.
 * Further tests cover the key rule and the levels an error report accepts.
 */
#include "logger/redaction.hpp"

#include "logger_fixture.hpp"
#include "logger/error_report.hpp"
#include "logger/log_export.hpp"
#include "logger/logger_state.hpp"
#include "logger/write_log_record.hpp"

namespace vx::logger::test {
namespace {

TEST(SecretKeys, NamesThatHoldSecrets) {
  for (const char* key : {"token", "USER_TOKEN", "authToken", "pass", "Pass", "pin", "otp", "key",
                          "channel_key", "credentialData", "credentials", "texttowrite", "chat_key",
                          "apiKey", "password", "Authorization"}) {
    EXPECT_TRUE(is_secret_key(key)) << key;
  }
  // Containing a secret word is not enough: passtype holds pass, isotpsent holds otp and mkey
  // holds key, yet all three stay visible.
  for (const char* key : {"passtype", "passperiod", "mobileno", "error", "message", "uid",
                          "device_name", "mkey", "salt", "isotpsent", "path"}) {
    EXPECT_FALSE(is_secret_key(key)) << key;
  }
}

TEST_F(LoggerTest, NoSecretReachesAnyOutput) {
  const std::vector<std::string> secrets = {"tok-9f8e7d", "pw-4c3b2a",        "otp-731905",
                                            "key-55aa55", "cred-sealed-text", "pin-2580"};
  // Secrets sit at the top level, in nested objects and in objects inside a list, so redaction has
  // to descend; PIN in capitals also tests case.
  nlohmann::json object = {{"token", secrets[0]},
                           {"mobileno", "9876543210"},
                           {"row", {{"pass", secrets[1]}, {"passtype", "web"}}},
                           {"list", {{{"otp", secrets[2]}}, {{"key", secrets[3]}}}},
                           {"request", {{"credentials", secrets[4]}, {"PIN", secrets[5]}}}};
  write_log_record("program record", LogLevel::Error, object, "src/lib", 1);
  for (LogLevel level : {LogLevel::Warning, LogLevel::Error, LogLevel::Info}) {
    for (int i = 0; i < 4; ++i) run(log_write(page_record("page record", level, object)));
  }
  forward_to_error_report("direct report", LogLevel::Warning, object);
  auto reply = run(export_logs("9876543210"));
  ASSERT_EQ(reply["result"], "ok");
  // The files are read directly below, so pending records must be written first.
  written();

  const std::string csv_file = read_file(*testing::run_csv_path());
  const std::string db_file = read_file(log_db_path());
  const std::string export_file = read_file(reply["path"].get<std::string>());
  for (const auto& secret : secrets) {
    EXPECT_FALSE(capture_->any_contains(secret)) << secret;
    EXPECT_EQ(csv_file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(db_file.find(secret), std::string::npos) << secret;
    EXPECT_EQ(export_file.find(secret), std::string::npos) << secret;
  }
  // What is not secret is kept, and the members are still there.
  EXPECT_NE(csv_file.find("9876543210"), std::string::npos);
  // CSV doubles each quote inside a quoted field, which is why every JSON quote appears twice.
  EXPECT_NE(csv_file.find("\"\"passtype\"\":\"\"web\"\""), std::string::npos);
  EXPECT_NE(csv_file.find("\"\"token\"\":\"\"[redacted]\"\""), std::string::npos);
  EXPECT_NE(export_file.find("[redacted]"), std::string::npos);
  // Three levels times four page records make 12; the program record and the direct report add no
  // database line.
  EXPECT_EQ(capture_->texts(Output::LogDatabase).size(), 12u);
}

TEST_F(LoggerTest, ErrorReportTakesOnlyErrorsAndWarnings) {
  for (LogLevel level : {LogLevel::Info, LogLevel::Success, LogLevel::Debug, LogLevel::Trace}) {
    forward_to_error_report("dropped", level, nlohmann::json{{"a", 1}});
  }
  EXPECT_TRUE(capture_->reports().empty());
  // nlohmann's default object type sorts its keys, so b before a here comes out as a before b in
  // object_text.
  forward_to_error_report("warned", LogLevel::Warning, nlohmann::json::parse(R"({"b":1,"a":2})"));
  forward_to_error_report("failed", LogLevel::Error, std::nullopt);
  auto reports = capture_->reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].report_level, "warning");
  EXPECT_EQ(reports[0].object_text, R"({"a":2,"b":1})");
  EXPECT_EQ(reports[1].report_level, "error");
  EXPECT_FALSE(reports[1].object_text);
}

}  // namespace
}  // namespace vx::logger::test
