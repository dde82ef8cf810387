#include "platform/foundation/NSLocale.h"

#include <unicode/locid.h>

#include <cstdlib>

namespace {

// Keeps what can be part of an identifier: letters, digits and the two
// separators. Anything else (a stray quote, a path) makes the text no locale.
std::string identifierFrom(std::string_view text) {
    text = text.substr(0, text.find_first_of(".@"));
    std::string identifier;
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '_' && c != '-') return "";
        identifier += c == '-' ? '_' : c;
    }
    if (identifier.empty()) return "";
    icu::Locale locale = icu::Locale::createCanonical(identifier.c_str());
    return locale.isBogus() ? "" : locale.getName();
}

}  // namespace

NSLocale::NSLocale(std::string_view localeIdentifier) : localeIdentifier_(identifierFrom(localeIdentifier)) {}

std::shared_ptr<NSLocale> NSLocale::localeWithLocaleIdentifier(std::string_view localeIdentifier) {
    return std::make_shared<NSLocale>(localeIdentifier);
}

std::shared_ptr<NSLocale> NSLocale::currentLocale() {
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view setting(value);
        std::string_view name = setting.substr(0, setting.find_first_of(".@"));
        if (name == "C" || name == "POSIX") break;
        return localeWithLocaleIdentifier(setting);
    }
    return localeWithLocaleIdentifier("en_US");
}

std::string NSLocale::languageCode() const { return icu::Locale(localeIdentifier_.c_str()).getLanguage(); }

std::string NSLocale::countryCode() const { return icu::Locale(localeIdentifier_.c_str()).getCountry(); }
