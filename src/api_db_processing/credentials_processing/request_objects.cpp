/*
 * Builds the JSON bodies of requests from plain strings, moving each value into the object. The
 * two-key form extends the one-key form.
 */
#include "api_db_processing/credentials_processing/request_objects.hpp"

namespace vx::credentials_processing {

using nlohmann::json;

json object_with(const char* key, std::string value) {
  json object = json::object();
  object[key] = std::move(value);
  return object;
}

json object_with(const char* key1, std::string value1, const char* key2, std::string value2) {
  json object = object_with(key1, std::move(value1));
  // If both keys are equal, the second value replaces the first.
  object[key2] = std::move(value2);
  return object;
}

json temp_share_request(std::string credentials, std::string credentialuid, std::string expiredate,
                        std::string shareddate, std::vector<std::string> sharedusermobile,
                        std::string sharetype) {
  json object = json::object();
  object["credentials"] = std::move(credentials);
  object["credentialuid"] = std::move(credentialuid);
  object["expiredate"] = std::move(expiredate);
  object["shareddate"] = std::move(shareddate);
  // The list becomes a JSON array, and an empty list becomes an empty array, not null.
  object["sharedusermobile"] = std::move(sharedusermobile);
  object["sharetype"] = std::move(sharetype);
  return object;
}

}  // namespace vx::credentials_processing
