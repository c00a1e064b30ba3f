#pragma once
// The reply object of the "db-event" event. Its keys come sorted (the JSON
// value model keeps them in byte order), so the written text always lists
// "data", "error", "model", "purpose", "result", "results" as far as present.
#include <nlohmann/json.hpp>
#include <string>

#include "records/structs/request_enums.hpp"

namespace vx::db_event_reply {

inline constexpr const char* kUnsupportedText = "Unsupported model or purpose";
inline constexpr const char* kDataParsingPrefix = "Data parsing failed: ";

nlohmann::json success(RequestPurpose purpose, RequestModel model);
nlohmann::json success_with_data(RequestPurpose purpose, RequestModel model, nlohmann::json data);
nlohmann::json bulk_success(RequestPurpose purpose, RequestModel model, nlohmann::json results);
nlohmann::json failure(RequestPurpose purpose, RequestModel model, std::string error);

// The written form: compact JSON text.
std::string to_text(const nlohmann::json& reply);

}  // namespace vx::db_event_reply
