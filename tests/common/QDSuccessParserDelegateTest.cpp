/*
 * Runs sample replies through QDSuccessParserDelegate with parseReply and checks the success flag
 * and message it reads. It also checks that a reply which is not well-formed XML fails the parse
 * with a parser error and leaves the flag false.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/QDSuccessParserDelegate.h"
#include "tests/common/ReplyParsing.h"

TEST(QDSuccessParserDelegate, ReadsTheFlagAndTheMessage) {
    struct Row {
        const char* name;
        std::string xml;
        bool success;
        std::string message;
    };
    // "1", "true" and "yes" read as true, while "0", "no", an empty element and a missing element
    // read as false. The first row shows that the whitespace around a message is trimmed, and the
    // last shows that a message is read even when there is no flag.
    const std::array<Row, 7> rows{{
        {"one with a message",
         "<?xml version=\"1.0\"?>\n<quindara_response>\n  <success>1</success>\n  <message>\n    Saved.\n  "
         "</message>\n</quindara_response>\n",
         true, "Saved."},
        {"true", "<r><success>true</success></r>", true, ""},
        {"yes", "<r><success>yes</success></r>", true, ""},
        {"zero", "<r><success>0</success><message>Name Already TAKEN</message></r>", false,
         "Name Already TAKEN"},
        {"no", "<r><success>no</success></r>", false, ""},
        {"empty element", "<r><success/></r>", false, ""},
        {"no flag at all", "<r><message>hm</message></r>", false, "hm"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = parseReply<QDSuccessParserDelegate>(row.xml);
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(reply.reader->success(), row.success);
        EXPECT_EQ(reply.reader->message(), row.message);
    }
}

TEST(QDSuccessParserDelegate, AReplyThatIsNotXmlFails) {
    // The html element is never closed, so the parser stops with an error in the parser's own
    // error domain.
    auto reply = parseReply<QDSuccessParserDelegate>("<html><body>Bad gateway</body>");
    EXPECT_FALSE(reply.parsed);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->domain(), NSXMLParserErrorDomain);
    EXPECT_FALSE(reply.reader->success());
}
