#include "common/QDLatestParserDelegate.h"

#include "platform/foundation/NSURL.h"

QDLatestParserDelegate::QDLatestParserDelegate() = default;

// Every event names its element; telling them apart by length first keeps
// the comparisons of a 24-card page few.
QDLatestParserDelegate::Element QDLatestParserDelegate::elementNamed(std::string_view name) {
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
                currentCardBuilder_ = &builders_.emplace_back();
                currentCardIdUnreadable_ = false;
            }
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
        case Element::count: cardCount_ = intValue(currentChars()); break;
        case Element::cards:
        case Element::popular:
        case Element::favorites: parserState_ = Section::none; break;
        case Element::quindara_response: buildCards(); break;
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
    clearText();
}

void QDLatestParserDelegate::endCardElement(Element element) {
    // A stray element after an unmatched popular item has no card to fill.
    if (!currentCardBuilder_) return;
    QDCardBuilder& card = currentCardBuilder_->builder;
    switch (element) {
        case Element::item: {
            if (currentCardIdUnreadable_) {
                // Skipped; its entry is let go with the others once the cards are built.
                currentCardBuilder_ = nullptr;
                currentCardIdUnreadable_ = false;
                break;
            }
            const QDCardId id = card.cardId();
            orderedCardIds_.push_back(id);
            CardEntry*& named = cardBuilders_[id];
            if (named && named != currentCardBuilder_) {
                // Earlier items of this id now make their cards from this one.
                currentCardBuilder_->cardsLeft += named->cardsLeft;
                named->cardsLeft = 0;
            }
            named = currentCardBuilder_;
            ++named->cardsLeft;
            break;
        }
        case Element::id: {
            const auto id = cardIdValue(currentChars());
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
        currentCardBuilder_ = nullptr;
    } else if (element == Element::id) {
        const auto id = cardIdValue(currentChars());
        const auto found = id ? cardBuilders_.find(*id) : cardBuilders_.end();
        currentCardBuilder_ = found != cardBuilders_.end() ? found->second : nullptr;
    } else if (!currentCardBuilder_) {
        return;
    } else if (element == Element::favorited) {
        currentCardBuilder_->builder.withFavoritedCount(countValue(currentChars()));
    } else if (element == Element::vantled) {
        currentCardBuilder_->builder.withVantledCount(countValue(currentChars()));
    }
}

void QDLatestParserDelegate::endFavoriteElement(Element element) {
    if (element == Element::id) {
        currentFavorite_ = cardIdValue(currentChars());
    } else if (!currentNotesTags_) {
        return;  // no item was opened
    } else if (element == Element::item) {
        if (currentFavorite_) favoriteCardIds_.insert_or_assign(*currentFavorite_, *currentNotesTags_);
    } else if (element == Element::note) {
        currentNotesTags_->setNotes(currentChars());
    } else if (element == Element::tags) {
        currentNotesTags_->setTags(currentChars());
    }
}

void QDLatestParserDelegate::buildCards() {
    cards_.reserve(cards_.size() + orderedCardIds_.size());
    currentCardBuilder_ = nullptr;
    for (const QDCardId id : orderedCardIds_) {
        // The last card an entry makes takes its texts and links over.
        CardEntry& entry = *cardBuilders_.at(id);
        cards_.push_back(--entry.cardsLeft == 0 ? entry.builder.buildByMovingFields() : entry.builder.build());
        if (!favoriteCardIds_.contains(id)) nonFavoriteCardIds_.insert(id);
        // Cards come in the order of their items: the oldest entries are
        // mostly done by now, and let go at once.
        while (!builders_.empty() && builders_.front().cardsLeft == 0) builders_.pop_front();
    }
    builders_.clear();
    cardBuilders_.clear();
    orderedCardIds_.clear();
    orderedCardIds_.shrink_to_fit();
}
