/*
 * Percent-encodes the name and value separately and joins them with "=" for signing.
 */
#include "sharing/OARequestParameter.h"

#include "sharing/NSString+OAURLEncoding.h"

std::string OARequestParameter::URLEncodedName() const { return URLEncodedString(name); }

std::string OARequestParameter::URLEncodedValue() const { return URLEncodedString(value); }

std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }
