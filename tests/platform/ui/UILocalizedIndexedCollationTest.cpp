/*
 * Tests which section titles UILocalizedIndexedCollation builds for a locale and which section it
 * gives each text. It also tests that currentCollation follows the locale set in the environment.
 * In every locale checked, the last title is #, which takes texts with no letter from that
 * locale's alphabet, including the empty text.
 */
#include "platform/ui/UILocalizedIndexedCollation.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/ScopedEnvironment.h"

TEST(UILocalizedIndexedCollation, TextsFallIntoTheSectionsOfTheirLanguage) {
    struct Case {
        const char* name;
        const char* locale;
        const char* text;
        const char* section;
    };
    const std::array cases{
        Case{"plain letter", "en_US", "anna", "A"},
        Case{"accents go with their base letter in English", "en_US", "Émile", "E"},
        Case{"Ö goes with O in German", "de_DE", "Ölund", "O"},
        Case{"Ö is a letter of its own in Swedish", "sv_SE", "Ölund", "Ö"},
        Case{"digits go to the other section", "en_US", "7 Eleven", "#"},
        Case{"another script goes to the other section", "en_US", "Жанна", "#"},
        Case{"the empty text goes to the other section", "en_US", "", "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto collation = UILocalizedIndexedCollation::collationForLocale(c.locale);
        const auto& titles = collation->sectionTitles();
        const long section = collation->sectionForText(c.text);
        // The section must be a valid index into the titles before it is used to read one.
        ASSERT_GE(section, 0);
        ASSERT_LT(section, static_cast<long>(titles.size()));
        EXPECT_EQ(titles[static_cast<std::size_t>(section)], c.section);
        EXPECT_EQ(titles.back(), "#");
    }
}

TEST(UILocalizedIndexedCollation, TheCurrentCollationIsTheUsersLocalesAndTheIndexIsTheSections) {
    ScopedEnvironment environment;
    // LC_ALL takes precedence over LANG in POSIX locale lookup, so it is set to null to let LANG
    // decide.
    environment.set("LC_ALL", nullptr);
    environment.set("LANG", "sv_SE.UTF-8");
    auto swedish = UILocalizedIndexedCollation::currentCollation();
    // The encoding suffix of LANG is not part of the identifier.
    EXPECT_EQ(swedish->localeIdentifier(), "sv_SE");
    EXPECT_EQ(swedish->sectionTitles().size(), 30u) << "A to Z, Å, Ä, Ö and #";
    environment.set("LANG", "en_US.UTF-8");
    auto english = UILocalizedIndexedCollation::currentCollation();
    // English has 26 letters plus #.
    ASSERT_EQ(english->sectionTitles().size(), 27u);
    EXPECT_EQ(english->sectionIndexTitles(), english->sectionTitles());
    // Index titles equal the section titles, so index 3 maps to section 3; an index past the end,
    // 99, maps to the last section, 26.
    EXPECT_EQ(english->sectionForSectionIndexTitleAtIndex(3), 3);
    EXPECT_EQ(english->sectionForSectionIndexTitleAtIndex(99), 26);
}
