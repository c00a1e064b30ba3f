/*
 * Checks how an AppError reads in three places: the text from display(), the debug() and
 * debug_pretty() forms, and the JSON written after conversion to an ApiError. The table tests
 * build errors through the factory functions and compare whole strings, so a changed prefix or
 * separator fails here.
 */
#include <gtest/gtest.h>

#include "base/errors/app_error.hpp"

namespace vx {
namespace {

TEST(AppErrorTest, DisplayTexts) {
  struct Case {
    AppError error;
    std::string display;
  };
  // A detail passed to pool_timeout is added after one more colon, while key_agreement carries no
  // text and so prints no colon at all.
  const Case cases[] = {
      {AppError::database("no such table: x"), "Database error: no such table: x"},
      {AppError::pool_timeout(), "Connection pool error: timed out waiting for connection"},
      {AppError::pool_timeout("disk I/O error"),
       "Connection pool error: timed out waiting for connection: disk I/O error"},
      {AppError::internal("token not found"), "Internal error: token not found"},
      {AppError::lock("Failed to lock APP_HANDLE: " + std::string(kPoisonedLockText)),
       "Lock error: Failed to lock APP_HANDLE: poisoned lock: another task failed inside"},
      {AppError::key_agreement(), "Key agreement error"},
      {AppError::network("timed out"), "Network request failed: timed out"},
      {AppError::header_parse(), "Invalid Header value: failed to parse header value"},
      {AppError::json_parse("expected value at line 1 column 1"),
       "Failed to parse JSON: expected value at line 1 column 1"},
      {AppError::io("No such file or directory"), "I/O error: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(AppErrorTest, DebugForms) {
  EXPECT_EQ(AppError::key_agreement().debug(), "KeyAgreementError");
  EXPECT_EQ(AppError::internal("a \"b\"\n").debug(), "InternalError(\"a \\\"b\\\"\\n\")");
  EXPECT_EQ(AppError::internal(std::string("a\0b\x01", 4)).debug(), "InternalError(\"a\\0b\\u{1}\")");
  EXPECT_EQ(AppError::key_agreement().debug_pretty(), "KeyAgreementError");
  EXPECT_EQ(AppError::internal("x").debug_pretty(), "InternalError(\n    \"x\",\n)");
}

TEST(AppErrorTest, ConversionToApiErrorKeepsOnlyWhatPagesMaySee) {
  struct Case {
    AppError error;
    std::string json;
  };
  // Seven of these kinds collapse to the same fixed text, so "x" never reaches the JSON. Internal,
  // network and JSON parse errors keep their own text, even when it is empty: internal("") gives
  // "" and not "Unexpected error".
  const Case cases[] = {
      {AppError::pool_timeout(), R"({"InternalError":"Unexpected error"})"},
      {AppError::database("x"), R"({"InternalError":"Unexpected error"})"},
      {AppError::lock("x"), R"({"InternalError":"Unexpected error"})"},
      {AppError::key_agreement(), R"({"InternalError":"Unexpected error"})"},
      {AppError::header_parse(), R"({"InternalError":"Unexpected error"})"},
      {AppError::io("x"), R"({"InternalError":"Unexpected error"})"},
      {AppError::window("x"), R"({"InternalError":"Unexpected error"})"},
      {AppError::internal(""), R"({"InternalError":""})"},
      {AppError::internal("token not found"), R"({"InternalError":"token not found"})"},
      {AppError::network("connection refused"), R"({"NetworkError":"connection refused"})"},
      {AppError::json_parse("expected value at line 1 column 2"),
       R"({"JsonParseError":"expected value at line 1 column 2"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(api_error_from_app_error(c.error).to_json(), c.json);
}

TEST(AppErrorTest, ApiErrorWriterSurvivesInvalidUtf8) {
  // Byte 0xFF cannot occur in UTF-8. Only the absence of an exception is checked, so the
  // replacement text stays open.
  auto e = ApiError::internal(std::string("bad \xff byte"));
  EXPECT_NO_THROW((void)e.to_json());
}

}  // namespace
}  // namespace vx
