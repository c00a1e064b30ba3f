#pragma once
// The request objects of the credential, share and directory calls. They are
// built outside the coroutines that send them (g++ 12 cannot keep a braced
// initializer list inside a coroutine body).
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vx::credentials_processing {

nlohmann::json object_with(const char* key, std::string value);
nlohmann::json object_with(const char* key1, std::string value1, const char* key2,
                           std::string value2);
nlohmann::json temp_share_request(std::string credentials, std::string credentialuid,
                                  std::string expiredate, std::string shareddate,
                                  std::vector<std::string> sharedusermobile, std::string sharetype);

}  // namespace vx::credentials_processing
