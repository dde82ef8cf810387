/*
 * Checks QDProfile's e-mail address check, its description text, and how it keeps the password.
 */
#include "common/QDProfile.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

TEST(QDProfile, EmailCheckMatchesTheWholeAddressIgnoringCase) {
    struct Row {
        const char* name;
        std::optional<std::string> address;
        bool valid;
    };
    // Valid rows include quoted local parts and a bracketed IPv4 literal. A leading or trailing
    // blank, a trailing dot, a second at sign outside quotes, an octet above 255, an empty string
    // or a missing address all fail.
    const std::array<Row, 14> rows{{
        {"ordinary", "ann@example.com", true},
        {"capital letters", "Ann.Lee@Example.COM", true},
        {"one-letter local part", "a@example.org", true},
        {"marks in the local part", "o'hara+tag&x^y@mail.example.net", true},
        {"quoted local part", "\"ann@home\"@example.com", true},
        {"bracketed address literal", "ann@[192.168.0.1]", true},
        {"no address", std::nullopt, false},
        {"empty", "", false},
        {"no at sign", "ann.example.com", false},
        {"domain ends in a dot", "ann@example.com.", false},
        {"trailing blank", "ann@example.com ", false},
        {"leading blank", " ann@example.com", false},
        {"two at signs", "ann@lee@example.com", false},
        {"address literal out of range", "ann@[300.1.1.1]", false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QDProfile::isValidEmailAddress(row.address), row.valid);
    }
}

TEST(QDProfile, DescriptionNeverShowsThePassword) {
    QDProfile profile;
    profile.setEmail("ann@example.com");
    profile.setUsername("ann");
    profile.setPassword("s3cret-Pa55");
    profile.setEmailMe(true);
    // The description lists fields in a fixed order with single-quoted values; here the set
    // password shows as <hidden>, while in the empty profile below unset fields show as (null) and
    // flags show as 1 or 0.
    const std::string description = profile.description();
    EXPECT_EQ(description.find("s3cret"), std::string::npos);
    EXPECT_EQ(description,
              "<QDProfile email='ann@example.com' username='ann' password='<hidden>' emailMe='1' "
              "publicFavorites='0' />");

    QDProfile empty;
    EXPECT_EQ(empty.description(),
              "<QDProfile email='(null)' username='(null)' password='(null)' emailMe='0' publicFavorites='0' />");
}

TEST(QDProfile, KeepsThePasswordForTheRequestThatSealsIt) {
    QDProfile profile;
    EXPECT_EQ(profile.password(), std::nullopt);
    // The object keeps the password and returns it as set; only the description hides it.
    profile.setPassword("s3cret");
    EXPECT_EQ(profile.password(), "s3cret");
}
