#pragma once
// Reads a reply of card pages: the document "quindara_response" holds the
// total "count" and three lists of "item" elements: "cards" (the page's cards,
// in order), "popular" (the "favorited" and "vantled" counters of cards of the
// page) and "favorites" (the user's notes and tags on the favourites among
// them). The cards are built when the document element ends, so counters may
// come after the cards they belong to; counters of a card that is not on the
// page are ignored.
//
// Results: the cards in page order, the total count, the favourites table of
// the page (card id to notes and tags) and the ids of the page's cards that are
// not favourites. A note's or tags' text is kept exactly as the element holds
// it (inner line breaks and indentation included); every other text is trimmed.
// A card or favourite whose id is a number beyond 64 bits is skipped: it must
// not be taken for another card.
//
// Memory follows the reply: one builder per card while the document is read,
// each handed over to its card (texts and links moved, not copied) and let go
// as the cards are built.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/QDCard.h"
#include "common/QDCardBuilder.h"
#include "common/QDNotesTags.h"
#include "common/QDReplyReader.h"

class QDLatestParserDelegate final : public QDReplyReader {
public:
    QDLatestParserDelegate();

    const std::vector<QDCardPtr>& cards() const { return cards_; }
    // 0 until a "count" element is read.
    int32_t cardCount() const { return cardCount_; }
    const std::map<QDCardId, QDNotesTags>& favoriteCardIds() const { return favoriteCardIds_; }
    const std::set<QDCardId>& nonFavoriteCardIds() const { return nonFavoriteCardIds_; }

    void didStartElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                         const std::string& qualifiedName, const ValueDictionary& attributes) override;
    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    enum class Section { none, cards, popular, favorites };
    // The elements this reader acts on; every other name is `other`.
    enum class Element {
        other, quindara_response, count, cards, popular, favorites, item, id, title, number, desc, author,
        post_url, permalink, image, favorited, vantled, note, tags
    };
    static Element elementNamed(std::string_view name);

    void endCardElement(Element element);
    void endPopularElement(Element element);
    void endFavoriteElement(Element element);
    void buildCards();

    // A builder, and how many cards of the page are still to be built from
    // it: an id listed by several items makes a card of its last item for each.
    struct CardEntry {
        QDCardBuilder builder;
        uint32_t cardsLeft = 0;
    };

    std::vector<QDCardPtr> cards_;
    int32_t cardCount_ = 0;
    // One entry per item of the "cards" section, oldest first; a deque keeps
    // each in place while more are added.
    std::deque<CardEntry> builders_;
    // Each card id's entry: that of the last item with the id.
    std::unordered_map<QDCardId, CardEntry*> cardBuilders_;
    std::vector<QDCardId> orderedCardIds_;
    // The entry the section's elements fill: the initial one, an item's, or
    // the one a "popular" id named; none after an item of that section.
    CardEntry initialCardBuilder_;
    CardEntry* currentCardBuilder_ = &initialCardBuilder_;
    bool currentCardIdUnreadable_ = false;
    std::map<QDCardId, QDNotesTags> favoriteCardIds_;
    std::set<QDCardId> nonFavoriteCardIds_;
    Section parserState_ = Section::none;
    std::optional<QDNotesTags> currentNotesTags_;
    std::optional<QDCardId> currentFavorite_ = 0;
};
