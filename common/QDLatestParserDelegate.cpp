#include "common/QDLatestParserDelegate.h"

#include "platform/foundation/NSURL.h"

QDLatestParserDelegate::QDLatestParserDelegate() : currentCardBuilder_(std::make_shared<QDCardBuilder>()) {}

void QDLatestParserDelegate::didStartElement(NSXMLParser&, const std::string& name, const std::string&,
                                             const std::string&, const ValueDictionary&) {
    if (name == "cards") {
        parserState_ = Section::cards;
    } else if (name == "popular") {
        parserState_ = Section::popular;
    } else if (name == "favorites") {
        parserState_ = Section::favorites;
    } else if (name == "item") {
        if (parserState_ == Section::cards) currentCardBuilder_ = std::make_shared<QDCardBuilder>();
        if (parserState_ == Section::favorites) currentNotesTags_.emplace();
    } else if (parserState_ == Section::favorites && (name == "note" || name == "tags")) {
        // Notes and tags keep their white space, so they must not begin with
        // the indentation that came before their element.
        clearText();
    }
}

void QDLatestParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                           const std::string&) {
    if (name == "count") {
        cardCount_ = intValue(currentChars());
    } else if (name == "cards" || name == "popular" || name == "favorites") {
        parserState_ = Section::none;
    } else if (name == "quindara_response") {
        buildCards();
    } else if (parserState_ == Section::favorites) {
        endFavoriteElement(name);
    } else if (parserState_ == Section::popular) {
        endPopularElement(name);
    } else if (parserState_ == Section::cards) {
        endCardElement(name);
    }
    clearText();
}

void QDLatestParserDelegate::endCardElement(const std::string& name) {
    // A stray element after an unmatched popular item has no card to fill.
    if (!currentCardBuilder_) return;
    QDCardBuilder& card = *currentCardBuilder_;
    if (name == "item") {
        const QDCardId id = card.cardId();
        orderedCardIds_.push_back(id);
        cardBuilders_[id] = currentCardBuilder_;
    } else if (name == "id") {
        card.withCardId(cardIdValue(currentChars()));
    } else if (name == "title") {
        card.withTitle(trimmedText());
    } else if (name == "number") {
        card.withNumber(trimmedText());
    } else if (name == "desc") {
        card.withDesc(trimmedText());
    } else if (name == "author") {
        card.withAuthor(trimmedText());
    } else if (name == "post_url") {
        card.withPostUrl(NSURL::URLWithString(trimmedText()));
    } else if (name == "permalink") {
        card.withPermalink(NSURL::URLWithString(trimmedText()));
    } else if (name == "image") {
        card.withImage(NSURL::URLWithString(trimmedText()));
    }
}

void QDLatestParserDelegate::endPopularElement(const std::string& name) {
    if (name == "item") {
        currentCardBuilder_.reset();
    } else if (name == "id") {
        const auto found = cardBuilders_.find(cardIdValue(currentChars()));
        currentCardBuilder_ = found != cardBuilders_.end() ? found->second : nullptr;
    } else if (!currentCardBuilder_) {
        return;
    } else if (name == "favorited") {
        currentCardBuilder_->withFavoritedCount(countValue(currentChars()));
    } else if (name == "vantled") {
        currentCardBuilder_->withVantledCount(countValue(currentChars()));
    }
}

void QDLatestParserDelegate::endFavoriteElement(const std::string& name) {
    if (name == "id") {
        currentFavorite_ = cardIdValue(currentChars());
    } else if (!currentNotesTags_) {
        return;  // no item was opened
    } else if (name == "item") {
        favoriteCardIds_.insert_or_assign(currentFavorite_, *currentNotesTags_);
    } else if (name == "note") {
        currentNotesTags_->setNotes(currentChars());
    } else if (name == "tags") {
        currentNotesTags_->setTags(currentChars());
    }
}

void QDLatestParserDelegate::buildCards() {
    for (const QDCardId id : orderedCardIds_) {
        cards_.push_back(cardBuilders_.at(id)->build());
        if (!favoriteCardIds_.contains(id)) nonFavoriteCardIds_.insert(id);
    }
}
