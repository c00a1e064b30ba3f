#include "channel/api_urls.hpp"

#include "base/settings/env_settings.hpp"

namespace vx {

ApiUrls init_api_urls() {
  const std::string base = settings::backend_url();
  // Joined as they are: the base URL's own trailing "/" is the separator.
  auto url = [&](const char* word) { return base + word; };
  return ApiUrls{
      url("keyxchangedrust"),
      url("usercheck"),
      url("verifyotp"),
      url("resendotp"),
      url("userauth"),
      url("getbledevice"),
      url("regbledevice"),
      url("addfingerprint"),
      url("getfingerprint"),
      url("delfingerprint"),
      url("getcredentials"),
      url("editcredentials"),
      url("addcredentials"),
      url("deletecredentials"),
      url("shareforuser"),
      url("sharesavecredtemp"),
      url("sharesavecreduser"),
      url("sharegetcreduser"),
      url("sharegetdetailsforcred"),
      url("sharedeletecred"),
      url("getuserdirectory"),
      url("saveuserdirectory"),
      url("athtnipoheun"),
      url("tchehaucoknep"),
  };
}

const ApiUrls& api_urls_table() {
  // Built once, by whichever reader comes first; the others wait for it.
  static const ApiUrls table = init_api_urls();
  return table;
}

}  // namespace vx
