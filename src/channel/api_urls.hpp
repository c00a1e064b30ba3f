#pragma once
// API_URLS: the back end's 24 endpoint URLs, built from the configured base
// URL on first use and never changed afterwards. Use API_URLS->usercheck.
#include <string>

namespace vx {

struct ApiUrls {
  std::string keyxchangedrust;
  std::string usercheck;
  std::string verifyotp;
  std::string resendotp;
  std::string userauth;
  std::string getbledevice;
  std::string regbledevice;
  std::string addfingerprint;
  std::string getfingerprint;
  std::string delfingerprint;
  std::string getcredentials;
  std::string editcredentials;
  std::string addcredentials;
  std::string deletecredentials;
  std::string shareforuser;
  std::string sharesavecredtemp;
  std::string sharesavecreduser;
  std::string sharegetcreduser;
  std::string sharegetdetailsforcred;
  std::string sharedeletecred;
  std::string getuserdirectory;
  std::string saveuserdirectory;
  std::string athtnipoheun;
  std::string tchehaucoknep;

  bool operator==(const ApiUrls&) const = default;
};

// A new table: the base URL setting immediately followed by each path word.
ApiUrls init_api_urls();

const ApiUrls& api_urls_table();
struct ApiUrlsRef {
  const ApiUrls& operator*() const { return api_urls_table(); }
  const ApiUrls* operator->() const { return &api_urls_table(); }
};
inline constexpr ApiUrlsRef API_URLS{};

}  // namespace vx
