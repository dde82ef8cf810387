/*
 * Runs sample replies through QDValidLoginParserDelegate and checks that only a valid_login
 * element reading true makes valid() true. A refusal, a refusal that carries a message and a reply
 * without the element all read as false.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/QDValidLoginParserDelegate.h"
#include "tests/common/ReplyParsing.h"

TEST(QDValidLoginParserDelegate, ARefusedLoginIsReadAsNo) {
    struct Row {
        const char* name;
        std::string xml;
        bool valid;
    };
    // The last row shows that the spaces around the value are ignored, so " YES " counts as true
    // even under an element other than quindara_response.
    const std::array<Row, 5> rows{{
        {"valid", "<?xml version=\"1.0\"?>\n<quindara_response>\n  <valid_login>1</valid_login>\n</quindara_response>",
         true},
        {"refused", "<quindara_response><valid_login>0</valid_login></quindara_response>", false},
        {"refused with a message",
         "<quindara_response><success>0</success><message>bad</message><valid_login>0</valid_login>"
         "</quindara_response>",
         false},
        {"no element", "<quindara_response><success>1</success></quindara_response>", false},
        {"yes", "<r><valid_login> YES </valid_login></r>", true},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = parseReply<QDValidLoginParserDelegate>(row.xml);
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(reply.reader->valid(), row.valid);
    }
}
