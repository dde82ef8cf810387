/*
 * Derives language and country from the locale environment variables, and builds the user-agent
 * string from uname fields. It also reports a screen size that other code registers through a
 * callback guarded by a mutex. Locale strings are cut at their encoding or modifier before use,
 * and "C" and "POSIX" count as unset. The ...FromLanguages and ...FromLocale helpers take their
 * input as arguments, so they work without reading the environment.
 */
#include "analytics/MTHitUtil.h"

#include <fmt/format.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "analytics/MTLog.h"

namespace {

// Converts byte by byte, casting to unsigned char first because tolower is undefined for negative
// values other than EOF.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "de_AT.UTF-8@euro" -> "de_AT"; "C" and "POSIX" name no language.
std::string stripLocale(std::string identifier) {
    // When neither '.' nor '@' occurs, find_first_of gives npos and substr keeps the whole string.
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    if (identifier == "C" || identifier == "POSIX") return "";
    return identifier;
}

std::string localeSetting() {
    // The first non-empty variable wins, checked in this order.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

std::mutex providerMutex;
std::function<std::pair<int, int>()>& screenSizeProvider() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* provider = new std::function<std::pair<int, int>()>;
    return *provider;
}

}  // namespace

std::string MTHitUtil::systemLanguageFromLanguages(const std::vector<std::string>& languages) {
    // An empty first entry also falls back to "en" instead of giving "".
    if (languages.empty() || languages.front().empty()) return "en";
    return lower(languages.front());
}

std::string MTHitUtil::systemCountryFromLocale(const std::string& localeIdentifier) {
    std::string identifier = stripLocale(localeIdentifier);
    std::size_t separator = identifier.find_first_of("_-");
    // "de-AT.UTF-8" becomes "de-AT", then "at"; a bare "en" has no separator and gives "".
    if (separator == std::string::npos) return "";
    return lower(identifier.substr(separator + 1));
}

std::string MTHitUtil::systemLanguage() {
    std::vector<std::string> languages;
    // LANGUAGE is a colon-separated preference list and only its first entry is used; for example
    // "pt_BR:en" becomes "pt_BR".
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string text = list;
        std::string first = stripLocale(text.substr(0, text.find(':')));
        if (!first.empty()) languages.push_back(first);
    }
    if (languages.empty()) {
        std::string identifier = stripLocale(localeSetting());
        // From a locale only the language part is kept, so "en_US.UTF-8" becomes "en".
        if (!identifier.empty()) languages.push_back(identifier.substr(0, identifier.find_first_of("_-")));
    }
    // Underscores become hyphens, so "pt_BR" from LANGUAGE ends up as "pt-br" once lower-cased.
    for (auto& language : languages)
        for (char& c : language)
            if (c == '_') c = '-';
    return systemLanguageFromLanguages(languages);
}

std::string MTHitUtil::systemCountry() { return systemCountryFromLocale(localeSetting()); }

std::string MTHitUtil::userAgentStringWithProduct(const std::string& product, const std::string& version,
                                                  const std::string& deviceModel, const std::string& systemName,
                                                  const std::string& systemVersion,
                                                  const std::string& systemLanguage,
                                                  const std::string& systemCountry) {
    return fmt::format("{}/{} ({}; U; CPU {} {} like Mac OS X; {}-{})", product, version, deviceModel, systemName,
                       systemVersion, systemLanguage, systemCountry);
}

std::string MTHitUtil::userAgentString() {
    struct utsname names {};
    std::string model = "unknown", system = "unknown", release = "unknown";
    // If uname fails, all three fields stay "unknown".
    if (uname(&names) == 0) {
        model = names.machine;
        system = names.sysname;
        release = names.release;
    }
    return userAgentStringWithProduct(kMTLibraryName, kMTLibraryVersion, model, system, release, systemLanguage(),
                                      systemCountry());
}

std::string MTHitUtil::systemScreenResolution() {
    std::pair<int, int> size{0, 0};
    {
        std::lock_guard<std::mutex> lock(providerMutex);
        // With no provider set, the size stays 0x0. The provider runs under the lock, so it must
        // not call setScreenSizeProvider, which would wait on the same non-recursive mutex.
        if (screenSizeProvider()) size = screenSizeProvider()();
    }
    return fmt::format("{}x{}", size.first, size.second);
}

void MTHitUtil::setScreenSizeProvider(std::function<std::pair<int, int>()> provider) {
    std::lock_guard<std::mutex> lock(providerMutex);
    screenSizeProvider() = std::move(provider);
}

int64_t MTHitUtil::millisecondsElapsed(const NSDate& from, const NSDate& to) {
    // 1.2345 s gives 1234 ms; the result is negative when to comes before from.
    return static_cast<int64_t>(to.timeIntervalSinceDate(from) * 1000.0);
}
