#pragma once
// The request objects of the share calls. They are
// built outside the coroutines that send them (g++ 12 cannot keep a braced
// initializer list inside a coroutine body).
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vx::credentials_processing {

nlohmann::json temp_share_request(std::string credentials, std::string credentialuid,
                                  std::string expiredate, std::string shareddate,
                                  std::vector<std::string> sharedusermobile, std::string sharetype);

}  // namespace vx::credentials_processing
