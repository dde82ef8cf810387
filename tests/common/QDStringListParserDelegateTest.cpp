/*
 * Tests QDStringListParserDelegate, which collects the text of item elements found inside one
 * container element named when the delegate is made.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/QDStringListParserDelegate.h"
#include "tests/common/ReplyParsing.h"

TEST(QDStringListParserDelegate, ReadsItemsOfTheNamedContainerOnly) {
    // Items before the container, after it, or in another container must not be collected. Inside
    // the container, text is trimmed, "&amp;" is decoded to "&", and an empty item is kept as an
    // empty string.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<quindara_response>
  <item>before</item>
  <tags>
    <item>tag</item>
  </tags>
  <categories>
    <item>
      Food
    </item>
    <item>Fish &amp; Chips</item>
    <item></item>
  </categories>
  <item>after</item>
</quindara_response>
)";
    struct Row {
        const char* name;
        std::string container;
        std::vector<std::string> strings;
    };
    const std::array<Row, 3> rows{{
        {"categories", "categories", {"Food", "Fish & Chips", ""}},
        {"tags", "tags", {"tag"}},
        {"a container the reply lacks", "user_tags", {}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = parseReply<QDStringListParserDelegate>(xml, row.container);
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(reply.reader->strings(), row.strings);
    }
}

// An item left unclosed makes parsing fail with an XML parser domain error.
TEST(QDStringListParserDelegate, HostileReplyFailsWithoutStrings) {
    auto reply = parseReply<QDStringListParserDelegate>(
        "<r><categories><item>a</item><item>b</categories></r>", std::string("categories"));
    EXPECT_FALSE(reply.parsed);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->domain(), NSXMLParserErrorDomain);
}
