/*
 * Checks how QDProfileParserDelegate reads a profile reply: the success flag, trimmed text fields,
 * the two flags, and a password element that is never taken. Each test parses inline XML through
 * parseReply and inspects the reader's success() and profile().
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/QDProfileParserDelegate.h"
#include "tests/common/ReplyParsing.h"

TEST(QDProfileParserDelegate, ReadsTheProfileAndNeverAPassword) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<quindara_response>
  <success>1</success>
  <profile>
    <username>  ann  </username>
    <email>ann@example.com
    </email>
    <password>should-not-be-read</password>
    <email_me>1</email_me>
    <public_favorites>0</public_favorites>
  </profile>
</quindara_response>
)";
    auto reply = parseReply<QDProfileParserDelegate>(xml);
    ASSERT_TRUE(reply.parsed);
    EXPECT_TRUE(reply.reader->success());
    const auto& profile = *reply.reader->profile();
    // Username and email are trimmed, including the line break inside the email element; the
    // password element is ignored, so password() stays nullopt.
    EXPECT_EQ(profile.username(), "ann");
    EXPECT_EQ(profile.email(), "ann@example.com");
    EXPECT_EQ(profile.password(), std::nullopt);
    EXPECT_TRUE(profile.emailMe());
    EXPECT_FALSE(profile.publicFavorites());
}

TEST(QDProfileParserDelegate, OnlyTheTextZeroMarksTheReplyFailed) {
    struct Row {
        const char* name;
        std::string success;
        bool expected;
    };
    // Only text that trims to 0 marks failure; any other word, including "false" and an empty
    // element, leaves success true.
    const std::array<Row, 6> rows{{
        {"zero", "0", false},
        {"zero between blanks", "\n  0 ", false},
        {"the word false", "false", true},
        {"no", "no", true},
        {"one", "1", true},
        {"empty", "", true},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = parseReply<QDProfileParserDelegate>("<quindara_response><success>" + row.success +
                                                         "</success></quindara_response>");
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(reply.reader->success(), row.expected);
    }
    // With no success element, success stays true, and profile() still returns an object whose
    // fields are unset.
    auto none = parseReply<QDProfileParserDelegate>("<quindara_response/>");
    ASSERT_TRUE(none.parsed);
    EXPECT_TRUE(none.reader->success());
    EXPECT_EQ(none.reader->profile()->username(), std::nullopt);
}

TEST(QDProfileParserDelegate, FlagsReadThePlatformsBooleanWords) {
    struct Row {
        const char* name;
        std::string text;
        bool expected;
    };
    // Flags accept 1, yes, True and 007 as true, and 0, no and empty as false. The document
    // element here is r, so these fields are read whatever the root is called.
    const std::array<Row, 7> rows{{
        {"one", "1", true}, {"yes", "yes", true}, {"true", "True", true}, {"leading zeros", "007", true},
        {"zero", "0", false}, {"no", "no", false}, {"empty", "", false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = parseReply<QDProfileParserDelegate>("<r><email_me>" + row.text + "</email_me><public_favorites>" +
                                                         row.text + "</public_favorites></r>");
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(reply.reader->profile()->emailMe(), row.expected);
        EXPECT_EQ(reply.reader->profile()->publicFavorites(), row.expected);
    }
}
