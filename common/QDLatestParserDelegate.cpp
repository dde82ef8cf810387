#include "common/QDLatestParserDelegate.h"

#include "platform/foundation/NSURL.h"

QDLatestParserDelegate::QDLatestParserDelegate() : currentCardBuilder_(std::make_shared<QDCardBuilder>()) {}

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
            if (parserState_ == Section::cards) currentCardBuilder_ = std::make_shared<QDCardBuilder>();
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
    QDCardBuilder& card = *currentCardBuilder_;
    switch (element) {
        case Element::item: {
            const QDCardId id = card.cardId();
            orderedCardIds_.push_back(id);
            cardBuilders_[id] = currentCardBuilder_;
            break;
        }
        case Element::id: card.withCardId(cardIdValue(currentChars())); break;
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
        currentCardBuilder_.reset();
    } else if (element == Element::id) {
        const auto found = cardBuilders_.find(cardIdValue(currentChars()));
        currentCardBuilder_ = found != cardBuilders_.end() ? found->second : nullptr;
    } else if (!currentCardBuilder_) {
        return;
    } else if (element == Element::favorited) {
        currentCardBuilder_->withFavoritedCount(countValue(currentChars()));
    } else if (element == Element::vantled) {
        currentCardBuilder_->withVantledCount(countValue(currentChars()));
    }
}

void QDLatestParserDelegate::endFavoriteElement(Element element) {
    if (element == Element::id) {
        currentFavorite_ = cardIdValue(currentChars());
    } else if (!currentNotesTags_) {
        return;  // no item was opened
    } else if (element == Element::item) {
        favoriteCardIds_.insert_or_assign(currentFavorite_, *currentNotesTags_);
    } else if (element == Element::note) {
        currentNotesTags_->setNotes(currentChars());
    } else if (element == Element::tags) {
        currentNotesTags_->setTags(currentChars());
    }
}

void QDLatestParserDelegate::buildCards() {
    cards_.reserve(cards_.size() + orderedCardIds_.size());
    for (const QDCardId id : orderedCardIds_) {
        cards_.push_back(cardBuilders_.at(id)->build());
        if (!favoriteCardIds_.contains(id)) nonFavoriteCardIds_.insert(id);
    }
}
