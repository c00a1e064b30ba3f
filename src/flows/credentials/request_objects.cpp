/*
 * Builds the JSON body of the temporary share call. Five of the six arguments are plain strings,
 * so a swapped pair compiles and ends up under the wrong key; sharedusermobile becomes a JSON
 * array, [] when empty.
 */
#include "flows/credentials/request_objects.hpp"

namespace vx::credentials_processing {

using nlohmann::json;

json temp_share_request(std::string credentials, std::string credentialuid, std::string expiredate,
                        std::string shareddate, std::vector<std::string> sharedusermobile,
                        std::string sharetype) {
  json object = json::object();
  object["credentials"] = std::move(credentials);
  object["credentialuid"] = std::move(credentialuid);
  object["expiredate"] = std::move(expiredate);
  object["shareddate"] = std::move(shareddate);
  object["sharedusermobile"] = std::move(sharedusermobile);
  object["sharetype"] = std::move(sharetype);
  return object;
}

}  // namespace vx::credentials_processing
