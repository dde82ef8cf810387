#pragma once
// The alert the system shows when the user asks to post to a social network
// for which no account is set up: this platform keeps no such accounts, so
// every compose sheet request that finds none ends here rather than posting
// anything. Main thread only.
#include <string>

// The alert's title and text for a service type (SLServiceTypeFacebook,
// SLServiceTypeTwitter; any other reads as a generic network).
std::string SLNoAccountAlertTitle(const std::string& serviceType);
std::string SLNoAccountAlertMessage(const std::string& serviceType);
void SLShowNoAccountAlert(const std::string& serviceType);
