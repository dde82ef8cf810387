#pragma once
// The bundle folder the application is pointed at: its settings file
// "Quindara.plist" (site name, the demo site's addresses for the API, the control
// endpoint and the web pages, placeholder identifiers of outside services and
// every colour key), "Info.plist" (the application's information file with the
// social network's application ID and its "fb<app id>" URL scheme, from the
// same settings) and "public.pem", the site's public key. Rewritten at every
// start because the addresses carry the port.

#include <map>
#include <string>

namespace demosite {

inline constexpr const char* kSiteName = "Demo Gallery";

// Every setting of the bundle for a site served at `siteUrl` (ending in "/").
std::map<std::string, std::string> bundleSettings(const std::string& siteUrl);

// The settings as an XML property list whose root is a dictionary of texts.
std::string settingsPropertyList(const std::map<std::string, std::string>& settings);

// The application's information file declaring `facebookAppId` and the URL
// scheme "fb<facebookAppId>" that the social network's login reply comes back by.
std::string applicationInformation(const std::string& facebookAppId);

// Writes the three files into `folder` (made when missing). False with a reason.
bool writeSiteBundle(const std::string& folder, const std::string& siteUrl,
                     const std::string& publicKeyPem, std::string* error);

}  // namespace demosite
