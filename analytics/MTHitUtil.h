#pragma once
// Device facts that go into hits and into the user agent: language,
// country, screen size and colour depth, and a millisecond difference of
// two dates. Language and country come from the process locale settings
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). The screen size is what the user
// interface registers (0x0 until it does). Any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NSDate.h"

class MTHitUtil final {
public:
    MTHitUtil() = delete;

    // The first preferred language, lower-cased; "en" for none.
    static std::string systemLanguageFromLanguages(const std::vector<std::string>& languages);
    // The country of a locale identifier ("en_US", "de-AT.UTF-8"), lower-cased; "" for none.
    static std::string systemCountryFromLocale(const std::string& localeIdentifier);
    static std::string systemLanguage();
    static std::string systemCountry();

    static std::string userAgentString();
    static std::string userAgentStringWithProduct(const std::string& product, const std::string& version,
                                                  const std::string& deviceModel, const std::string& systemName,
                                                  const std::string& systemVersion, const std::string& systemLanguage,
                                                  const std::string& systemCountry);

    // "<width>x<height>" in points of the main screen.
    static std::string systemScreenResolution();
    static void setScreenSizeProvider(std::function<std::pair<int, int>()> provider);
    static std::string systemScreenColorDepth() { return "24-bit"; }

    // (to - from) x 1000, truncated toward zero.
    static int64_t millisecondsElapsed(const NSDate& from, const NSDate& to);
};
