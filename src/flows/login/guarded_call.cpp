/*
 * Builds JSON objects of text members; the two-member form extends the one-member form, so with
 * equal keys the second value wins.
 */
#include "flows/login/guarded_call.hpp"

namespace vx::login {

using nlohmann::json;

json object_with(const char* key, std::string value) {
  json object = json::object();
  object[key] = std::move(value);
  return object;
}

json object_with(const char* key1, std::string value1, const char* key2, std::string value2) {
  json object = object_with(key1, std::move(value1));
  object[key2] = std::move(value2);
  return object;
}

}  // namespace vx::login
