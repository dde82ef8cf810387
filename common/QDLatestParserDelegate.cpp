/*
 * Turns the parser's start and end events into cards, counters and favourites. parserState_ tracks
 * which of the three sections is open, and each end event goes to that section's handler. Card
 * items are built with a QDCardBuilder and pushed into madeCards_ as they close, while
 * lastCardOfId_ records each id's latest position. Popular items look ids up there to set counters
 * on cards already made, and favourite items collect notes and tags into favoriteCardIds_. When
 * quindara_response ends, finishCards resolves repeated ids, derives the non-favourite ids and
 * moves the cards into cards_.
 */
#include "common/QDLatestParserDelegate.h"

#include <iterator>

#include "platform/foundation/NSURL.h"

namespace {

// The capacity reserved when a page's first card is made.
constexpr std::size_t kCardsOfAPage = 32;

// Another card of the same fields, for an id listed by several items.
QDCardPtr copyOf(const QDCard& card) {
    // Every field is copied, counters included, so each slot of a repeated id holds its own object
    // with the last item's values.
    return std::make_shared<QDCard>(card.cardId(), card.title(), card.number(), card.desc(), card.author(),
                                    card.vantledCount(), card.favoritedCount(), card.postUrl(), card.permalink(),
                                    card.image());
}

}  // namespace

QDLatestParserDelegate::QDLatestParserDelegate() = default;

// Every event names its element; telling them apart by length first keeps
// the comparisons of a 24-card page few.
QDLatestParserDelegate::Element QDLatestParserDelegate::elementNamed(std::string_view name) {
    // Only names of a listed length are compared. For example, "title" goes to case 5 and needs at
    // most three comparisons.
    switch (name.size()) {
        case 2: return name == "id" ? Element::id : Element::other;
        case 4:
            if (name == "item") return Element::item;
            if (name == "desc") return Element::desc;
            if (name == "note") return Element::note;
            if (name == "tags") return Element::tags;
            return Element::other;
        case 5:
            if (name == "count") return Element::count;
            if (name == "cards") return Element::cards;
            if (name == "title") return Element::title;
            if (name == "image") return Element::image;
            return Element::other;
        case 6:
            if (name == "number") return Element::number;
            if (name == "author") return Element::author;
            return Element::other;
        case 7:
            if (name == "popular") return Element::popular;
            if (name == "vantled") return Element::vantled;
            return Element::other;
        case 8: return name == "post_url" ? Element::post_url : Element::other;
        case 9:
            if (name == "favorites") return Element::favorites;
            if (name == "permalink") return Element::permalink;
            if (name == "favorited") return Element::favorited;
            return Element::other;
        case 17: return name == "quindara_response" ? Element::quindara_response : Element::other;
        default: return Element::other;
    }
}

void QDLatestParserDelegate::didStartElement(NSXMLParser&, const std::string& name, const std::string&,
                                             const std::string&, const ValueDictionary&) {
    switch (elementNamed(name)) {
        case Element::cards: parserState_ = Section::cards; break;
        case Element::popular: parserState_ = Section::popular; break;
        case Element::favorites: parserState_ = Section::favorites; break;
        case Element::item:
            if (parserState_ == Section::cards) {
                // Opening an item replaces any builder still open and clears the previous item's
                // unreadable flag.
                currentItem_.emplace();
                currentCardIdUnreadable_ = false;
            }
            // Each favourites item starts with an empty entry. A note or tags element outside any
            // item finds none and is dropped.
            if (parserState_ == Section::favorites) currentNotesTags_.emplace();
            break;
        case Element::note:
        case Element::tags:
            // Notes and tags keep their white space, so they must not begin
            // with the indentation that came before their element.
            if (parserState_ == Section::favorites) clearText();
            break;
        default: break;
    }
}

void QDLatestParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                           const std::string&) {
    const Element element = elementNamed(name);
    switch (element) {
        // "count" is read wherever it appears, in any section.
        case Element::count: cardCount_ = intValue(currentChars()); break;
        case Element::cards:
        case Element::popular:
        // Closing a section returns to none, so item elements outside every section reach no
        // handler.
        case Element::favorites: parserState_ = Section::none; break;
        case Element::quindara_response: finishCards(); break;
        case Element::other: break;
        default:
            if (parserState_ == Section::favorites)
                endFavoriteElement(element);
            else if (parserState_ == Section::popular)
                endPopularElement(element);
            else if (parserState_ == Section::cards)
                endCardElement(element);
            break;
    }
    // Every end clears the collected text, so the next element's text does not start with this
    // one's.
    clearText();
}

void QDLatestParserDelegate::endCardElement(Element element) {
    // Elements outside an item have no card to fill.
    if (!currentItem_) return;
    QDCardBuilder& card = *currentItem_;
    switch (element) {
        case Element::item: {
            if (!currentCardIdUnreadable_) {
                const QDCardId id = card.cardId();
                // try_emplace records the first position of an id, and a repeat moves the entry to
                // the new position and sets the flag for finishCards. For example, ids 7, 9, 7
                // leave 7 → 2 and 9 → 1.
                const auto [named, isNew] = lastCardOfId_.try_emplace(id, uint32_t(madeCards_.size()));
                if (!isNew) {
                    named->second = uint32_t(madeCards_.size());
                    sawRepeatedId_ = true;
                }
                // A page holds a few dozen cards: growing from one would copy them five times.
                if (madeCards_.empty()) madeCards_.reserve(kCardsOfAPage);
                madeCards_.push_back(card.buildByMovingFields());
            }
            currentItem_.reset();
            currentCardIdUnreadable_ = false;
            break;
        }
        case Element::id: {
            const auto id = cardIdValue(currentChars());
            // An unreadable id still gives the builder 0, but the flag stops the card from being
            // made, so it cannot pass for card 0.
            currentCardIdUnreadable_ = !id;
            card.withCardId(id.value_or(0));
            break;
        }
        case Element::title: card.withTitle(trimmedText()); break;
        case Element::number: card.withNumber(trimmedText()); break;
        case Element::desc: card.withDesc(trimmedText()); break;
        case Element::author: card.withAuthor(trimmedText()); break;
        case Element::post_url: card.withPostUrl(NSURL::URLWithString(trimmedView())); break;
        case Element::permalink: card.withPermalink(NSURL::URLWithString(trimmedView())); break;
        case Element::image: card.withImage(NSURL::URLWithString(trimmedView())); break;
        default: break;
    }
}

void QDLatestParserDelegate::endPopularElement(Element element) {
    if (element == Element::item) {
        countedCard_ = nullptr;
    } else if (element == Element::id) {
        const auto id = cardIdValue(currentChars());
        // countedCard_ points at the QDCard owned through its shared_ptr, so growth of madeCards_
        // does not move it. An unreadable id, or one not yet made, leaves no counted card, and the
        // item's counters are skipped.
        const auto found = id ? lastCardOfId_.find(*id) : lastCardOfId_.end();
        countedCard_ = found != lastCardOfId_.end() ? madeCards_[found->second].get() : nullptr;
    } else if (!countedCard_) {
        return;
    } else if (element == Element::favorited) {
        countedCard_->setFavoritedCount(countValue(currentChars()));
    } else if (element == Element::vantled) {
        countedCard_->setVantledCount(countValue(currentChars()));
    }
}

void QDLatestParserDelegate::endFavoriteElement(Element element) {
    if (element == Element::id) {
        // The id is kept until the next id element. An unreadable one sets nothing, and the item
        // is then dropped when it ends.
        currentFavorite_ = cardIdValue(currentChars());
    } else if (!currentNotesTags_) {
        return;  // no item was opened
    } else if (element == Element::item) {
        // A later item with the same id replaces the earlier entry.
        if (currentFavorite_) favoriteCardIds_.insert_or_assign(*currentFavorite_, *currentNotesTags_);
    } else if (element == Element::note) {
        // Untrimmed currentChars keeps the note exactly as sent.
        currentNotesTags_->setNotes(currentChars());
    } else if (element == Element::tags) {
        currentNotesTags_->setTags(currentChars());
    }
}

void QDLatestParserDelegate::finishCards() {
    currentItem_.reset();
    countedCard_ = nullptr;
    // Earlier items of a repeated id show the card of its last item.
    if (sawRepeatedId_) {
        // Every made card has an entry, so at() always finds one. With ids 7, 9, 7, index 0 maps
        // to 2 and becomes a copy of card 2, while indices 1 and 2 map to themselves.
        for (std::size_t index = 0; index < madeCards_.size(); ++index) {
            const uint32_t last = lastCardOfId_.at(madeCards_[index]->cardId());
            if (last != index) madeCards_[index] = copyOf(*madeCards_[last]);
        }
    }
    // The id table goes before the sets are filled, so a long page never holds both.
    // An empty table holds nothing of the arena, which can then be let go.
    lastCardOfId_ = decltype(lastCardOfId_)(&lastCardOfIdArena_);
    lastCardOfIdArena_.release();
    sawRepeatedId_ = false;
    // This runs after the whole document, so favourites read anywhere in it are known. A page card
    // missing from favoriteCardIds_ counts as a non-favourite.
    for (const QDCardPtr& card : madeCards_)
        if (!favoriteCardIds_.contains(card->cardId())) nonFavoriteCardIds_.insert(card->cardId());
    // An empty cards_ takes the vector whole; otherwise the page's cards are moved onto the end
    // after the earlier ones.
    if (cards_.empty()) {
        cards_ = std::move(madeCards_);
    } else {
        cards_.insert(cards_.end(), std::make_move_iterator(madeCards_.begin()),
                      std::make_move_iterator(madeCards_.end()));
    }
    // A moved-from vector is valid but unspecified, and the next page's empty check in
    // endCardElement relies on madeCards_ being empty.
    madeCards_ = {};
}
