// links: common
// The site server's XML replies through the readers that turn them into model
// objects, parsed as the API client parses them. The first byte chooses the
// reader; the rest is the reply. Every result is read back, down to the
// description of each card, page, submission and profile; the cards reply's
// non-favourites are cards of its page.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include "common/QDLatestParserDelegate.h"
#include "common/QDProfileParserDelegate.h"
#include "common/QDSavedPagesParserDelegate.h"
#include "common/QDStringListParserDelegate.h"
#include "common/QDSubmissionsParserDelegate.h"
#include "common/QDSuccessParserDelegate.h"
#include "common/QDValidLoginParserDelegate.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSXMLParser.h"

namespace {

// Wraps the reply bytes in NSData, makes the reader the parser's delegate and returns what parse()
// reports. Every caller ignores that result, so a reader is read back even when parsing stopped
// partway through the reply.
template <typename Reader>
bool parseWith(const std::shared_ptr<Reader>& reader, std::string_view reply) {
    auto parser = std::make_shared<NSXMLParser>(NSData(reply.data(), reply.size()));
    parser->setDelegate(reader);
    return parser->parse();
}

// Reads the cards reply, then checks it against itself: the ids of all page cards go into a set,
// and each non-favourite id must be found there.
void readCards(std::string_view reply) {
    auto reader = std::make_shared<QDLatestParserDelegate>();
    parseWith(reader, reply);
    // A set, so a card id that appears twice on the page still counts once, and count() == 1 just
    // means "present".
    std::set<QDCardId> pageIds;
    for (const auto& card : reader->cards()) {
        // A null entry in cards() fails the check before description() or cardId() is called on
        // it.
        fuzzCheck(card != nullptr, "the page holds cards");
        (void)card->description();
        pageIds.insert(card->cardId());
    }
    // Only the value of each favourite entry is described; its key is not checked against the
    // page.
    for (const auto& entry : reader->favoriteCardIds()) (void)entry.second.description();
    for (QDCardId cardId : reader->nonFavoriteCardIds())
        fuzzCheck(pageIds.count(cardId) == 1, "a non-favourite of the reply is a card of its page");
    (void)reader->cardCount();
}

// Describes every saved page and, where a page has a card list description, reads that
// description's title too.
void readSavedPages(std::string_view reply) {
    auto reader = std::make_shared<QDSavedPagesParserDelegate>();
    parseWith(reader, reply);
    for (const auto& page : reader->savedPages()) {
        fuzzCheck(page != nullptr, "the reply holds pages");
        (void)page->description();
        if (auto description = page->cardListDescription()) (void)description->title();
    }
    // homepage() is called a second time to describe it, after the first call shows that it is
    // set.
    if (reader->homepage()) (void)reader->homepage()->description();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Eight cases, 0 to 7: bytes 0 to 5 pick a reader each, and 6 and 7 both land in the default
    // case. For example, byte 0x0E gives 14 % 8 = 6.
    const uint8_t choice = input.takeByte() % 8;
    const std::string_view reply = input.rest();
    switch (choice) {
    case 0: readCards(reply); break;
    case 1: readSavedPages(reply); break;
    case 2: {
        auto reader = std::make_shared<QDProfileParserDelegate>();
        parseWith(reader, reply);
        if (reader->profile()) (void)reader->profile()->description();
        break;
    }
    case 3: {
        auto reader = std::make_shared<QDSubmissionsParserDelegate>();
        parseWith(reader, reply);
        if (reader->submissions()) (void)reader->submissions()->description();
        break;
    }
    case 4: {
        auto reader = std::make_shared<QDSuccessParserDelegate>();
        parseWith(reader, reply);
        (void)reader->message();
        break;
    }
    case 5: {
        auto reader = std::make_shared<QDValidLoginParserDelegate>();
        parseWith(reader, reply);
        break;
    }
    default: {
        // One reader type serves two lists: choice 6 gives the "categories" list, choice 7 the
        // "tags" list.
        auto reader = std::make_shared<QDStringListParserDelegate>(choice == 6 ? "categories" : "tags");
        parseWith(reader, reply);
        // Touches each string that was collected, so a bad string fails here rather than going
        // unread.
        for (const auto& text : reader->strings()) (void)text.size();
        break;
    }
    }
    return 0;
}
