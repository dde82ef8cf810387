/*
 * Checks how QDLatestParserDelegate turns a card-page reply into cards, the page's card count,
 * favourites with their notes and tags, and the set of page cards that are not favourites. Each
 * test feeds XML through parseReply, reads the delegate back from reply.reader, and uses
 * reply.parsed and reply.error to see whether parsing succeeded. The tests pin down several rules.
 * Popular counters reach only cards already read. Ids must be plain decimal within 64 bits, while
 * counters are read leniently and clamped. A truncated reply, or one with nested entities, fails
 * and leaves no cards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/QDLatestParserDelegate.h"
#include "platform/foundation/NSURL.h"
#include "tests/common/ReplyParsing.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A page as the server writes it: popular counters after the cards they count,
// one favourite whose note spans lines, a card id beyond 32 bits and a popular
// entry for a card that is not on the page.
const std::string kCardsReply = R"(<?xml version="1.0" encoding="UTF-8"?>
<quindara_response>
  <count>57</count>
  <cards>
    <item>
      <id>7</id>
      <title>
        Rhubarb Pie
      </title>
      <number>0007</number>
      <desc>Tart &amp; sweet</desc>
      <author>ann</author>
      <post_url>http://127.0.0.1:8080/posts/7/</post_url>
      <permalink>http://127.0.0.1:8080/cards/7/</permalink>
      <image>http://127.0.0.1:8080/images/7.png</image>
    </item>
    <item>
      <id>12</id>
      <title>Fig Tart</title>
      <number>0012</number>
      <desc></desc>
      <author>bob</author>
      <post_url>http://127.0.0.1:8080/posts/12/</post_url>
      <permalink>http://127.0.0.1:8080/cards/12/</permalink>
      <image>http://127.0.0.1:8080/images/12.png</image>
    </item>
    <item>
      <id>5000000000</id>
      <title>Big Id</title>
      <number>5000000000</number>
      <author>cy</author>
      <image>http://127.0.0.1:8080/images/5000000000.png</image>
    </item>
  </cards>
  <popular>
    <item>
      <id>12</id>
      <favorited>4</favorited>
      <vantled>311</vantled>
    </item>
    <item>
      <id>99</id>
      <favorited>1000</favorited>
      <vantled>1000</vantled>
    </item>
    <item>
      <id>7</id>
      <favorited>2</favorited>
      <vantled>40</vantled>
    </item>
  </popular>
  <favorites>
    <item>
      <id>12</id>
      <note>
      first line
        second line
    </note>
      <tags> figs, tarts </tags>
    </item>
    <item>
      <id>5000000000</id>
      <note></note>
      <tags>big</tags>
    </item>
  </favorites>
</quindara_response>
)";

// Lists card ids in the reader's order, so a whole page can be compared with one vector equality;
// duplicates stay, as the test with an id listed twice needs.
std::vector<QDCardId> idsOf(const std::vector<QDCardPtr>& cards) {
    std::vector<QDCardId> ids;
    for (const auto& card : cards) ids.push_back(card->cardId());
    return ids;
}

}  // namespace

// Walks the shared reply. The count 57 comes from the top-level count element, the three items
// become cards in document order, and the 5000000000 id shows that ids hold more than 32 bits.
TEST(QDLatestParserDelegate, ReadsThePageCountersAndFavourites) {
    auto reply = parseReply<QDLatestParserDelegate>(kCardsReply);
    ASSERT_TRUE(reply.parsed);
    const auto& reader = *reply.reader;
    EXPECT_EQ(reader.cardCount(), 57);
    ASSERT_EQ(idsOf(reader.cards()), (std::vector<QDCardId>{7, 12, 5000000000ull}));

    const QDCard& pie = *reader.cards()[0];
    // The title element spans three lines in the reply; the expected value shows the surrounding
    // white space trimmed, and the desc check below shows &amp; decoded to a plain ampersand.
    EXPECT_EQ(pie.title(), "Rhubarb Pie");
    EXPECT_EQ(pie.number(), "0007");
    EXPECT_EQ(pie.desc(), "Tart & sweet");
    EXPECT_EQ(pie.author(), "ann");
    ASSERT_TRUE(pie.postUrl() && pie.permalink() && pie.image());
    EXPECT_EQ(pie.postUrl()->absoluteString(), "http://127.0.0.1:8080/posts/7/");
    EXPECT_EQ(pie.permalink()->absoluteString(), "http://127.0.0.1:8080/cards/7/");
    EXPECT_EQ(pie.image()->absoluteString(), "http://127.0.0.1:8080/images/7.png");
    // Counters come from the popular list, which follows the cards.
    EXPECT_EQ(pie.favoritedCount(), 2u);
    EXPECT_EQ(pie.vantledCount(), 40u);

    const QDCard& tart = *reader.cards()[1];
    // An empty desc element gives an empty string, while a missing one gives nullopt, as the third
    // card shows below.
    EXPECT_EQ(tart.desc(), "");
    EXPECT_EQ(tart.favoritedCount(), 4u);
    EXPECT_EQ(tart.vantledCount(), 311u);

    // Not in the popular list, no links given.
    const QDCard& big = *reader.cards()[2];
    EXPECT_EQ(big.favoritedCount(), 0u);
    EXPECT_EQ(big.vantledCount(), 0u);
    EXPECT_EQ(big.desc(), std::nullopt);
    // Links absent from the item leave the pointers null rather than holding empty URLs.
    EXPECT_EQ(big.postUrl(), nullptr);

    // Cards 12 and 5000000000 are favourites, so only card 7 is left as a page card that is not
    // one; the popular entry for card 99 built no card, as the id list above shows.
    EXPECT_EQ(reader.favoriteCardIds().size(), 2u);
    EXPECT_EQ(reader.nonFavoriteCardIds(), (std::set<QDCardId>{7}));
}

TEST(QDLatestParserDelegate, NotesAndTagsKeepTheirOwnWhiteSpaceButNotTheIndentationBefore) {
    auto reply = parseReply<QDLatestParserDelegate>(kCardsReply);
    ASSERT_TRUE(reply.parsed);
    // favoriteCardIds is keyed by card id, and each value carries the notes and tags read for that
    // favourite.
    const auto& favorites = reply.reader->favoriteCardIds();
    ASSERT_TRUE(favorites.contains(12));
    // Unlike titles, notes are not trimmed: the line break after the opening tag and every
    // indentation inside the text are kept, and the tags keep their leading and trailing blank.
    EXPECT_EQ(favorites.at(12).notes(), "\n      first line\n        second line\n    ");
    EXPECT_EQ(favorites.at(12).tags(), " figs, tarts ");
    ASSERT_TRUE(favorites.contains(5000000000ull));
    // An empty note element reads as an empty string, not nullopt.
    EXPECT_EQ(favorites.at(5000000000ull).notes(), "");
    EXPECT_EQ(favorites.at(5000000000ull).tags(), "big");
}

// Each row gives a reply and the cards, count, favourite ids and non-favourite ids it must yield.
// A card both on the page and in favourites counts only as a favourite. A favourite absent from
// the page stays in favoriteCardIds, while the page card is still marked non-favourite.
TEST(QDLatestParserDelegate, OnlyCardsOfThePageAreBuiltAndMarked) {
    struct Row {
        const char* name;
        std::string xml;
        std::vector<QDCardId> cards;
        int32_t count;
        std::set<QDCardId> favorites;
        std::set<QDCardId> nonFavorites;
    };
    // With another document element, the count still reads as 3 but no card is built; with no
    // count element the count is 0. In the last row, a second cards list after popular still adds
    // its item 2, while the stray title and id outside any item are dropped.
    const std::array<Row, 5> rows{{
        {"another document element builds nothing",
         "<other><count>3</count><cards><item><id>1</id></item></cards></other>", {}, 3, {}, {}},
        {"a card in cards and favourites is only a favourite",
         "<quindara_response><cards><item><id>7</id></item></cards>"
         "<favorites><item><id>7</id><note>n</note><tags>t</tags></item></favorites></quindara_response>",
         {7}, 0, {7}, {}},
        {"a favourite not on the page is kept but not marked otherwise",
         "<quindara_response><cards><item><id>7</id></item></cards>"
         "<favorites><item><id>8</id></item></favorites></quindara_response>",
         {7}, 0, {8}, {7}},
        {"popular counters before any card change nothing",
         "<quindara_response><popular><item><id>7</id><favorited>9</favorited></item></popular>"
         "<cards><item><id>7</id></item></cards></quindara_response>",
         {7}, 0, {}, {7}},
        {"elements outside an item after the popular list are ignored",
         "<quindara_response><cards><item><id>1</id></item></cards><popular><item><id>5</id></item></popular>"
         "<cards><title>stray</title><id>3</id><item><id>2</id></item></cards></quindara_response>",
         {1, 2}, 0, {}, {1, 2}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = parseReply<QDLatestParserDelegate>(row.xml);
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(idsOf(reply.reader->cards()), row.cards);
        EXPECT_EQ(reply.reader->cardCount(), row.count);
        std::set<QDCardId> favorites;
        // Only the keys are compared here; notes and tags are covered by the previous test.
        for (const auto& [id, notesTags] : reply.reader->favoriteCardIds()) favorites.insert(id);
        EXPECT_EQ(favorites, row.favorites);
        EXPECT_EQ(reply.reader->nonFavoriteCardIds(), row.nonFavorites);
    }
    // The rows do not check counters, so the row with popular before cards is parsed again to show
    // that favorited 9 never reached card 7.
    auto reply = parseReply<QDLatestParserDelegate>(rows[3].xml);
    EXPECT_EQ(reply.reader->cards().at(0)->favoritedCount(), 0u);
}

// Each row builds one card whose id is repeated in the popular list, so the favorited text lands
// on that card and is read the same way as on an ordinary page.
TEST(QDLatestParserDelegate, NumbersThatDoNotParseReadAsZeroAndLargeOnesAreKept) {
    struct Row {
        const char* name;
        std::string id;
        std::string count;
        std::string favorited;
        QDCardId expectedId;
        int32_t expectedCount;
        uint32_t expectedFavorited;
    };
    // Counters take the leading number and clamp it to their type. "7 cards" gives 7, and
    // "99999999999" gives the int32 maximum for the count and the uint32 maximum for favorited.
    // "-1" stays negative as a count, but "-3" becomes 0 as the unsigned favorited. Text with no
    // leading number reads as 0.
    const std::array<Row, 5> rows{{
        {"plain", " 42 ", "24", "3", 42, 24, 3},
        {"words", "7", "many", "lots", 7, 0, 0},
        {"negative", "8", "-1", "-3", 8, -1, 0},
        {"beyond 32 bits", "18446744073709551615", "99999999999", "99999999999",
         std::numeric_limits<QDCardId>::max(), std::numeric_limits<int32_t>::max(),
         std::numeric_limits<uint32_t>::max()},
        {"digits then words", "12", "7 cards", "5x", 12, 7, 5},
    }};
    // Ids are stricter than counters: see OnlyDecimalDigitsNameACard.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string xml = "<quindara_response><count>" + row.count + "</count><cards><item><id>" + row.id +
                                "</id></item></cards><popular><item><id>" + row.id + "</id><favorited>" +
                                row.favorited + "</favorited></item></popular></quindara_response>";
        auto reply = parseReply<QDLatestParserDelegate>(xml);
        ASSERT_TRUE(reply.parsed);
        EXPECT_EQ(reply.reader->cardCount(), row.expectedCount);
        ASSERT_EQ(reply.reader->cards().size(), 1u);
        EXPECT_EQ(reply.reader->cards()[0]->cardId(), row.expectedId);
        EXPECT_EQ(reply.reader->cards()[0]->favoritedCount(), row.expectedFavorited);
    }
}

// Saturating such ids would merge distinct cards into one id.
TEST(QDLatestParserDelegate, CardsAndFavouritesWithIdsBeyond64BitsAreSkipped) {
    // Three items carry ids above the largest 64-bit value and are dropped, as are the popular
    // entry and the favourite with such ids; the item with 18446744073709551615, the largest value
    // itself, is kept.
    const std::string xml =
        "<quindara_response><cards>"
        "<item><id>18446744073709551616</id><title>first</title></item>"
        "<item><id>7</id><title>kept</title></item>"
        "<item><id>99999999999999999999</id><title>second</title></item>"
        "<item><id>18446744073709551615</id><title>largest</title></item>"
        "</cards><popular>"
        "<item><id>18446744073709551617</id><favorited>5</favorited></item>"
        "</popular><favorites>"
        "<item><id>18446744073709551616</id><note>n</note><tags>t</tags></item>"
        "</favorites></quindara_response>";
    auto reply = parseReply<QDLatestParserDelegate>(xml);
    ASSERT_TRUE(reply.parsed);
    EXPECT_EQ(idsOf(reply.reader->cards()), (std::vector<QDCardId>{7, std::numeric_limits<QDCardId>::max()}));
    EXPECT_EQ(reply.reader->cards().at(1)->title(), "largest");
    // The popular id 18446744073709551617 is dropped rather than clamped, so it cannot raise the
    // counter of the card with the largest id.
    EXPECT_EQ(reply.reader->cards().at(1)->favoritedCount(), 0u);
    EXPECT_TRUE(reply.reader->favoriteCardIds().empty());
    // With the only favourite dropped, both kept cards are non-favourites.
    EXPECT_EQ(reply.reader->nonFavoriteCardIds(), (std::set<QDCardId>{7, std::numeric_limits<QDCardId>::max()}));
}

// Lenient reading would merge distinct cards: "-1" and "0x10" both read as
// card 0, "1e3" as card 1. Only decimal digits name a card; the rest is skipped
// wherever an id appears (cards, popular counters, favourites).
TEST(QDLatestParserDelegate, OnlyDecimalDigitsNameACard) {
    struct Row {
        const char* name;
        const char* text;
        std::optional<QDCardId> id;
    };
    // Rows with an id name the card the text must produce; rows with nullopt must be skipped.
    // Leading zeros and surrounding white space are accepted, so "0042" and "\n   42\t " both name
    // card 42.
    const std::array<Row, 14> rows{{
        {"digits", "42", 42},
        {"zero", "0", 0},
        {"leading zeros", "0042", 42},
        {"white space around", "\n   42\t ", 42},
        {"the largest id", "18446744073709551615", std::numeric_limits<QDCardId>::max()},
        {"negative", "-1", std::nullopt},
        {"plus sign", "+5", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"exponent", "1e3", std::nullopt},
        {"fraction", "3.0", std::nullopt},
        {"inner space", "1 2", std::nullopt},
        {"trailing letters", "12abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"beyond 64 bits", "18446744073709551616", std::nullopt},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same text is used as the id of a card placed before card 7, of a popular entry with
        // favorited 5, and of a favourite, so one row checks all three places where ids are read.
        const std::string xml = std::string("<quindara_response><cards>") + "<item><id>" + row.text +
                                "</id><title>odd</title></item>" +
                                "<item><id>7</id><title>plain</title></item>"
                                "</cards><popular><item><id>" +
                                row.text +
                                "</id><favorited>5</favorited></item></popular>"
                                "<favorites><item><id>" +
                                row.text + "</id><note>n</note><tags>t</tags></item></favorites></quindara_response>";
        auto reply = parseReply<QDLatestParserDelegate>(xml);
        ASSERT_TRUE(reply.parsed);
        const auto& cards = reply.reader->cards();
        // A rejected text must leave only card 7, with counter 0, which shows the skipped popular
        // entry was attached to no other card, and must leave no favourite.
        if (!row.id) {
            EXPECT_EQ(idsOf(cards), std::vector<QDCardId>{7});
            EXPECT_EQ(cards.at(0)->favoritedCount(), 0u) << "no counter reaches another card";
            EXPECT_TRUE(reply.reader->favoriteCardIds().empty());
            continue;
        }
        // An accepted text builds the first card, which gets the counter of 5 and is the one
        // favourite.
        EXPECT_EQ(idsOf(cards), (std::vector<QDCardId>{*row.id, 7}));
        EXPECT_EQ(cards.at(0)->favoritedCount(), 5u);
        EXPECT_EQ(reply.reader->favoriteCardIds().size(), 1u);
        EXPECT_TRUE(reply.reader->favoriteCardIds().contains(*row.id));
    }
}

// An id listed twice makes two cards of its last item, each whole, counters included.
TEST(QDLatestParserDelegate, AnIdListedTwiceMakesTwoCardsOfItsLastItem) {
    // Card 3 appears first and last. The later item's title and image, and the popular counters,
    // must show on both cards, while card 4 in between stays as written.
    const std::string xml =
        "<quindara_response><cards>"
        "<item><id>3</id><title>old</title></item>"
        "<item><id>4</id><title>four</title><image>http://127.0.0.1/4.png</image></item>"
        "<item><id>3</id><title>new</title><image>http://127.0.0.1/3.png</image></item>"
        "</cards><popular><item><id>3</id><favorited>8</favorited><vantled>9</vantled></item></popular>"
        "</quindara_response>";
    auto reply = parseReply<QDLatestParserDelegate>(xml);
    ASSERT_TRUE(reply.parsed);
    const auto& cards = reply.reader->cards();
    ASSERT_EQ(idsOf(cards), (std::vector<QDCardId>{3, 4, 3}));
    for (std::size_t index : {0u, 2u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cards[index]->title(), "new");
        ASSERT_TRUE(cards[index]->image());
        EXPECT_EQ(cards[index]->image()->absoluteString(), "http://127.0.0.1/3.png");
        EXPECT_EQ(cards[index]->favoritedCount(), 8u);
        EXPECT_EQ(cards[index]->vantledCount(), 9u);
    }
    // The two cards for id 3 must still be separate objects, though their contents match.
    EXPECT_NE(cards[0], cards[2]);
    EXPECT_EQ(cards[1]->title(), "four");
    EXPECT_EQ(cards[1]->favoritedCount(), 0u);
}

TEST(QDLatestParserDelegate, TruncatedReplyFailsAndBuildsNothing) {
    // Cut points: 0 leaves an empty reply, 40 ends just after the XML declaration, its newline and
    // the opening angle bracket of the root, and size minus 4 cuts into the closing root tag.
    for (std::size_t length : {std::size_t(0), std::size_t(40), kCardsReply.size() / 2, kCardsReply.size() - 4}) {
        SCOPED_TRACE(length);
        auto reply = parseReply<QDLatestParserDelegate>(kCardsReply.substr(0, length));
        EXPECT_FALSE(reply.parsed);
        ASSERT_TRUE(reply.error);
        // The failure is expected in the XML parser's own error domain.
        EXPECT_EQ(reply.error->domain(), NSXMLParserErrorDomain);
        // Cards read before the cut must not be visible on the reader after a failed parse, even
        // when every item was complete.
        EXPECT_TRUE(reply.reader->cards().empty());
    }
}

// Two replies with DTD entities: one whose entity points at a file written into a temporary home,
// and one whose entities expand recursively.
TEST(QDLatestParserDelegate, HostileRepliesFailCleanlyAndReadNoLocalFiles) {
    TemporaryHome home;
    const auto secretPath = std::filesystem::path(home.path()) / "secret.txt";
    std::ofstream(secretPath) << "top-secret-contents";
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                                 secretPath.string() +
                                 "\">]><quindara_response><cards><item><id>1</id><title>&x;</title>"
                                 "</item></cards></quindara_response>";
    auto reply = parseReply<QDLatestParserDelegate>(external);
    for (const auto& card : reply.reader->cards())
        EXPECT_EQ(card->title().value_or("").find("top-secret"), std::string::npos);

    // Ten levels of ten references each: a billion copies of the first entity.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Each entity from b to k consists of ten references to the entity before it, char(name - 1),
    // so expanding k goes through every level down to a.
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) bomb += std::string("&") + char(name - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><quindara_response><cards><item><id>1</id><title>&k;</title></item></cards></quindara_response>";
    auto exploded = parseReply<QDLatestParserDelegate>(bomb);
    // This reply must fail with an error and leave no cards.
    EXPECT_FALSE(exploded.parsed);
    ASSERT_TRUE(exploded.error);
    EXPECT_TRUE(exploded.reader->cards().empty());
}
