#include "platform/foundation/NSLocale.h"

#include <unicode/locid.h>

#include <cstdlib>
#include <mutex>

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
    std::string_view setting;  // empty: no choice made
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view name = std::string_view(value).substr(0, std::string_view(value).find_first_of(".@"));
        if (name != "C" && name != "POSIX") setting = value;
        break;
    }
    // Validating an identifier asks ICU, and every formatter made asks for
    // the current locale: hand out the locale made for the last setting seen
    // while the environment still says the same.
    struct Last {
        std::mutex mutex;
        std::string setting;
        std::shared_ptr<NSLocale> locale;
    };
    static Last* last = new Last();  // never destroyed: formatters may be made during exit
    std::lock_guard<std::mutex> lock(last->mutex);
    if (!last->locale || last->setting != setting) {
        last->locale = localeWithLocaleIdentifier(setting.empty() ? std::string_view("en_US") : setting);
        last->setting = std::string(setting);
    }
    return last->locale;
}

std::string NSLocale::languageCode() const { return icu::Locale(localeIdentifier_.c_str()).getLanguage(); }

std::string NSLocale::countryCode() const { return icu::Locale(localeIdentifier_.c_str()).getCountry(); }

std::vector<std::string> NSLocale::preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            std::string entry(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            entry = entry.substr(0, entry.find_first_of(".@"));
            if (entry.empty() || entry == "C" || entry == "POSIX") continue;
            for (char& c : entry)
                if (c == '_') c = '-';
            languages.push_back(entry);
        }
    }
    if (languages.empty()) {
        std::string language = currentLocale()->languageCode();
        languages.push_back(language.empty() ? "en" : language);
    }
    return languages;
}
