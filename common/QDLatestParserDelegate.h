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
// Memory follows the reply: each card is made as its item ends (its texts and
// links moved into it, not copied) and only the item being read has a
// builder; the counters are set on the made cards as they come. The cards
// are handed out only once the document element has ended, so a reply that
// breaks off gives none.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/QDCard.h"
#include "common/QDCardBuilder.h"
#include "common/QDNotesTags.h"
#include "common/QDReplyReader.h"
#include "platform/foundation/TableHash.h"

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
    void finishCards();

    std::vector<QDCardPtr> cards_;
    int32_t cardCount_ = 0;
    // The cards made so far, in the order of their items; they become cards_
    // when the document element ends.
    std::vector<QDCardPtr> madeCards_;
    // Each card id's place in madeCards_: that of the last item with the id,
    // whose card every item of the id ends up showing. Its entries come from
    // one growing arena, let go all at once when the cards are handed out.
    // Ids are hashed with the keyed table hash: hashed as themselves, ids
    // that are multiples of the bucket count would all share one bucket.
    std::pmr::monotonic_buffer_resource lastCardOfIdArena_;
    std::pmr::unordered_map<QDCardId, uint32_t, TableHasher> lastCardOfId_{&lastCardOfIdArena_};
    bool sawRepeatedId_ = false;
    // The item of the "cards" section being read, if one is open.
    std::optional<QDCardBuilder> currentItem_;
    bool currentCardIdUnreadable_ = false;
    // The card that the "popular" item being read counts; none when its id is
    // not on the page.
    QDCard* countedCard_ = nullptr;
    std::map<QDCardId, QDNotesTags> favoriteCardIds_;
    std::set<QDCardId> nonFavoriteCardIds_;
    Section parserState_ = Section::none;
    std::optional<QDNotesTags> currentNotesTags_;
    std::optional<QDCardId> currentFavorite_ = 0;
};
