#pragma once
// What a page command answers: a JSON value, or a record written by its own
// text writer, or the value the page's call is rejected with (an ApiError
// object or, for a few commands, a bare JSON string).
//
// A record's text keeps its fields in their declared order, which the value
// model (keys sorted) cannot hold, so the bridge carries it into the page as
// it stands.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "base/errors/app_error.hpp"
#include "base/errors/result.hpp"
#include "records/json_forms/forms.hpp"

namespace vx::commands {

struct RecordText {
  std::string text;
};

class Answer {
 public:
  Answer(nlohmann::json value) : value_(std::move(value)) {}           // NOLINT
  Answer(RecordText record) : record_text_(std::move(record.text)) {}  // NOLINT

  // The record's text, when the answer is a record.
  const std::optional<std::string>& record_text() const { return record_text_; }
  // The answer as a value (a record's text read back, its keys sorted).
  nlohmann::json to_value() const {
    return record_text_ ? nlohmann::json::parse(*record_text_) : value_;
  }

 private:
  nlohmann::json value_ = nullptr;
  std::optional<std::string> record_text_;
};

using CommandAnswer = Result<Answer, nlohmann::json>;

inline CommandAnswer answer_null() { return Answer(nlohmann::json(nullptr)); }
inline CommandAnswer answer_value(nlohmann::json value) { return Answer(std::move(value)); }
inline CommandAnswer reject_with(nlohmann::json value) { return err(std::move(value)); }

// A record (or a list of records) in its field order.
template <class T>
CommandAnswer answer_record(const T& record) {
  return Answer(RecordText{forms::write_text(record)});
}
// A flow's record, or its ApiError.
template <class T>
CommandAnswer answer_record(const Result<T, ApiError>& r) {
  if (!r) return reject_with(r.error().to_value());
  return answer_record(*r);
}

}  // namespace vx::commands
