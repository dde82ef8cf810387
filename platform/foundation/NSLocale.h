#pragma once
// A locale: the conventions (digits, grouping, month names, date order) that
// number and date formatters follow. It is only a validated identifier such as
// "en_US", "de_DE" or "en_US_POSIX"; the formatters build their ICU objects
// from it, so a locale is cheap to make and to copy.
//
// currentLocale() is the user's locale from the environment, read at each
// call (the same object is returned while the setting stays the same):
// $LC_ALL, else $LANG ("de_DE.UTF-8@euro" gives "de_DE"). Where neither
// names a locale ("C", "POSIX" or unset) it is "en_US", the region a device
// has before its user chooses one. "en_US_POSIX" is the locale whose formats
// never change with user settings or data updates: use it for dates and
// numbers that machines read (protocol headers, file names).
//
// Immutable: any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NSLocale final {
public:
    // An identifier in either the "de_DE" or the "de-DE" form; a code set or
    // modifier (".UTF-8", "@euro") is dropped. Text that is no identifier at
    // all gives the root locale "", whose conventions are the neutral ones.
    explicit NSLocale(std::string_view localeIdentifier);
    static std::shared_ptr<NSLocale> localeWithLocaleIdentifier(std::string_view localeIdentifier);
    static std::shared_ptr<NSLocale> currentLocale();
    // The user's languages, most preferred first, as language tags ("de",
    // "pt-BR"): $LANGUAGE's colon-separated list where set, else the current
    // locale's language. Never empty ("en" when nothing says otherwise).
    static std::vector<std::string> preferredLanguages();

    const std::string& localeIdentifier() const { return localeIdentifier_; }
    // "de" for "de_DE"; "" for the root locale.
    std::string languageCode() const;
    // "DE" for "de_DE"; "" where the identifier names no region.
    std::string countryCode() const;

private:
    std::string localeIdentifier_;
};
