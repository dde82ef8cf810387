/*
 * Tests QDSavedPagesParserDelegate. It reads the item elements under saved_pages into pages, each
 * with an id and a card list description built from its JSON search_params. The page_name becomes
 * the description's forced title. The parseReply helper runs the delegate over a reply and returns
 * whether parsing succeeded, the delegate as reader, and any parse error. The tests also cover the
 * homepage flag, search text that cannot be read, and truncated XML.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/QDCardListDescription.h"
#include "common/QDQueryParameter.h"
#include "common/QDSavedPagesParserDelegate.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/URLResponseLimit.h"
#include "tests/common/ReplyParsing.h"

namespace {

// The first item lies outside saved_pages and must be ignored. The first page's name comes after
// its search and is wrapped in whitespace. One id is larger than a signed 32-bit int can hold, and
// the last page has no search at all.
const std::string kSavedPagesReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<quindara_response>
  <item>
    <id>1</id>
    <page_name>outside the list</page_name>
    <search_params>{}</search_params>
  </item>
  <saved_pages>
    <item>
      <id>3</id>
      <search_params>{"cats_included":["Food"],"sort":"random","time_period":"last-week"}</search_params>
      <page_name>
        Food, randomly
      </page_name>
      <homepage>0</homepage>
    </item>
    <item>
      <id>4000000000</id>
      <page_name>Home</page_name>
      <search_params>{"sort":"by-date","time_period":"all-time"}</search_params>
      <homepage>1</homepage>
    </item>
    <item>
      <id>5</id>
      <page_name>no search</page_name>
    </item>
  </saved_pages>
</quindara_response>
)";

}  // namespace

TEST(QDSavedPagesParserDelegate, ReadsThePagesWithTheirNamesAsForcedTitles) {
    auto reply = parseReply<QDSavedPagesParserDelegate>(kSavedPagesReply);
    ASSERT_TRUE(reply.parsed);
    const auto& pages = reply.reader->savedPages();
    ASSERT_EQ(pages.size(), 3u);

    EXPECT_EQ(pages[0]->pageId(), 3u);
    auto food = pages[0]->cardListDescription();
    ASSERT_TRUE(food);
    // The name came after the search, and still titles it.
    EXPECT_EQ(food->forcedTitle(), "Food, randomly");
    // "random" reads as sort 4 and "last-week" as time period 1.
    EXPECT_EQ(food->sort(), 4);
    EXPECT_EQ(food->timePeriod(), 1);
    ASSERT_EQ(food->queryParameters().size(), 1u);
    auto category = std::dynamic_pointer_cast<QDCategoryQueryParameter>(food->queryParameters()[0]);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->categories(), std::vector<std::string>{"Food"});

    EXPECT_EQ(pages[1]->pageId(), 4000000000u);
    ASSERT_TRUE(pages[1]->cardListDescription());
    EXPECT_EQ(pages[1]->cardListDescription()->forcedTitle(), "Home");

    // Without a saved search there is no description to carry the name.
    EXPECT_EQ(pages[2]->pageId(), 5u);
    EXPECT_EQ(pages[2]->cardListDescription(), nullptr);

    // The homepage is the same object as the second page, not an equal copy.
    EXPECT_EQ(reply.reader->homepage(), pages[1]);
}

// Any homepage text other than "0" marks a page, "yes" included. A later "0" does not clear an
// earlier mark, so the last marked page (id 2) wins.
TEST(QDSavedPagesParserDelegate, TheLastPageMarkedHomeIsTheHomePage) {
    const std::string xml =
        "<r><saved_pages>"
        "<item><id>1</id><homepage>1</homepage></item>"
        "<item><id>2</id><homepage>yes</homepage></item>"
        "<item><id>3</id><homepage>0</homepage></item>"
        "</saved_pages></r>";
    auto reply = parseReply<QDSavedPagesParserDelegate>(xml);
    ASSERT_TRUE(reply.parsed);
    ASSERT_EQ(reply.reader->savedPages().size(), 3u);
    ASSERT_TRUE(reply.reader->homepage());
    EXPECT_EQ(reply.reader->homepage()->pageId(), 2u);

    // With no pages there is no homepage, and the pointer is null, not a default page.
    auto none = parseReply<QDSavedPagesParserDelegate>("<r><saved_pages/></r>");
    ASSERT_TRUE(none.parsed);
    EXPECT_TRUE(none.reader->savedPages().empty());
    EXPECT_EQ(none.reader->homepage(), nullptr);
}

// Search text that is not JSON still yields a description, with the defaults sort 1, time period 3
// and no query parameters, and the name is still applied as its title.
TEST(QDSavedPagesParserDelegate, SearchTextThatIsNotJsonGivesTheDefaultSearch) {
    auto reply = parseReply<QDSavedPagesParserDelegate>(
        "<r><saved_pages><item><id>9</id><page_name>odd</page_name><search_params>not json</search_params>"
        "</item></saved_pages></r>");
    ASSERT_TRUE(reply.parsed);
    ASSERT_EQ(reply.reader->savedPages().size(), 1u);
    auto description = reply.reader->savedPages()[0]->cardListDescription();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->sort(), 1);
    EXPECT_EQ(description->timePeriod(), 3);
    EXPECT_TRUE(description->queryParameters().empty());
    EXPECT_EQ(description->forcedTitle(), "odd");
}

// A saved search is JSON parsed whole, so one longer than the bound of
// replies parsed whole is not parsed, even inside a longer XML reply: its
// page reads like one whose search text does not parse, one line says so,
// and the other pages of the reply are kept.
TEST(QDSavedPagesParserDelegate, ASearchTextPastTheParsedReplyBoundIsNotRead) {
    // The padding alone is as long as the bound, so the JSON around it is strictly longer.
    const std::string padding(kURLParsedResponseMaximumLength, ' ');
    const std::string tooLong = R"({"sort":"random","time_period":"last-week","pad":")" + padding + "\"}";
    const std::string xml = "<r><saved_pages>"
                            "<item><id>1</id><page_name>long</page_name><search_params>" + tooLong +
                            "</search_params><homepage>1</homepage></item>"
                            "<item><id>2</id><page_name>short</page_name><search_params>{\"sort\":\"random\"}"
                            "</search_params></item>"
                            "</saved_pages></r>";
    std::vector<std::string> lines;
    // Log lines are captured so the test can check that exactly one line reports the unread
    // search.
    NSLogSink previous = NSLogSetSink([&](std::string_view line) { lines.emplace_back(line); });
    auto reply = parseReply<QDSavedPagesParserDelegate>(xml);
    // The old sink is put back before any ASSERT can return early, so later logging never writes
    // into this test's local vector.
    NSLogSetSink(previous);

    ASSERT_TRUE(reply.parsed);
    const auto& pages = reply.reader->savedPages();
    ASSERT_EQ(pages.size(), 2u);
    auto unread = pages[0]->cardListDescription();
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->sort(), 1) << "the default, not the text's";
    EXPECT_EQ(unread->timePeriod(), 3);
    EXPECT_EQ(unread->forcedTitle(), "long");
    EXPECT_EQ(reply.reader->homepage(), pages[0]);
    ASSERT_TRUE(pages[1]->cardListDescription());
    EXPECT_EQ(pages[1]->cardListDescription()->sort(), 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("saved page"), std::string::npos) << lines[0];
}

TEST(QDSavedPagesParserDelegate, TruncatedReplyFails) {
    // Cutting the reply in half leaves elements open, so parsing fails with an error from the XML
    // parser domain.
    auto reply = parseReply<QDSavedPagesParserDelegate>(kSavedPagesReply.substr(0, kSavedPagesReply.size() / 2));
    EXPECT_FALSE(reply.parsed);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->domain(), NSXMLParserErrorDomain);
}
