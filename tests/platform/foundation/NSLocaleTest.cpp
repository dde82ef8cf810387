/*
 * Checks how NSLocale normalises identifiers and how currentLocale is derived from LC_ALL and
 * LANG. The table rows run under SCOPED_TRACE so that a failure names its case. ScopedEnvironment
 * sets or unsets variables, with null meaning unset, for one pass or one test. The last test
 * relies on currentLocale handing back the same shared object until the environment's setting
 * changes.
 */
#include "platform/foundation/NSLocale.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/ScopedEnvironment.h"

// Hyphens become underscores and everything from "." or "@" onward is dropped. Text that is not a
// locale identifier gives an empty identifier, language and country.
TEST(NSLocale, IdentifiersAreNormalised) {
    struct Row {
        const char* name;
        const char* given;
        const char* identifier;
        const char* language;
        const char* country;
    };
    const std::array<Row, 6> rows{{
        {"underscore form", "de_DE", "de_DE", "de", "DE"},
        {"hyphen form", "fr-CA", "fr_CA", "fr", "CA"},
        {"code set and modifier dropped", "de_AT.UTF-8@euro", "de_AT", "de", "AT"},
        {"fixed machine locale", "en_US_POSIX", "en_US_POSIX", "en", "US"},
        {"language only", "ja", "ja", "ja", ""},
        {"not an identifier", "../etc/passwd", "", "", ""},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NSLocale locale(row.given);
        EXPECT_EQ(locale.localeIdentifier(), row.identifier);
        EXPECT_EQ(locale.languageCode(), row.language);
        EXPECT_EQ(locale.countryCode(), row.country);
    }
}

// LC_ALL wins over LANG unless it is empty. The C and POSIX locales, or no variable at all, fall
// back to en_US.
TEST(NSLocale, CurrentLocaleFollowsTheEnvironment) {
    struct Row {
        const char* name;
        const char* lcAll;
        const char* lang;
        const char* identifier;
    };
    const std::array<Row, 6> rows{{
        {"LANG alone", nullptr, "de_DE.UTF-8", "de_DE"},
        {"LC_ALL wins over LANG", "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR"},
        {"empty LC_ALL is not set", "", "it_IT", "it_IT"},
        {"C locale means no choice", "C.UTF-8", "de_DE.UTF-8", "en_US"},
        {"POSIX locale means no choice", nullptr, "POSIX", "en_US"},
        {"nothing set", nullptr, nullptr, "en_US"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh ScopedEnvironment on each pass keeps one row's variables from leaking into the
        // next.
        ScopedEnvironment environment;
        environment.set("LC_ALL", row.lcAll);
        environment.set("LANG", row.lang);
        EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), row.identifier);
    }
}

// Formatters ask for the current locale when made: while the environment
// says the same they share one locale, and a changed setting is seen at once.
TEST(NSLocale, CurrentLocaleIsReusedUntilTheSettingChanges) {
    ScopedEnvironment environment;
    environment.set("LC_ALL", nullptr);
    environment.set("LANG", "de_DE.UTF-8");
    const auto first = NSLocale::currentLocale();
    EXPECT_EQ(NSLocale::currentLocale(), first);
    // Only the code set changes, yet a new locale object is expected even though its identifier
    // stays de_DE.
    environment.set("LANG", "de_DE.ISO-8859-1");
    EXPECT_NE(NSLocale::currentLocale(), first);
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), "de_DE");
    environment.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), "fr_FR");
    environment.set("LANG", "C");
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), "en_US");
}
