/*
 * Holds the favourites table behind one mutex. markFavorites merges a parsed page into the table,
 * and the getters read one entry each. The internal setters change one card's entry and bracket
 * that change with the card's key-change announcements, which are made outside the lock.
 */
#include "common/QDFavoritesManager.h"

const std::shared_ptr<QDFavoritesManager>& QDFavoritesManager::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* instance = new std::shared_ptr<QDFavoritesManager>(std::make_shared<QDFavoritesManager>());
    return *instance;
}

void QDFavoritesManager::markFavorites(const std::map<QDCardId, QDNotesTags>& favorites,
                                       const std::set<QDCardId>& nonFavorites) {
    std::lock_guard guard(lock_);
    // Favourites are applied first, so an id listed in both ends up removed. For example,
    // favorites {5} with nonFavorites {5} leaves 5 absent.
    for (const auto& [cardId, notesTags] : favorites) favoriteCardIds_.insert_or_assign(cardId, notesTags);
    for (QDCardId cardId : nonFavorites) favoriteCardIds_.erase(cardId);
}

bool QDFavoritesManager::isFavorited(QDCardId cardId) const {
    std::lock_guard guard(lock_);
    return favoriteCardIds_.contains(cardId);
}

std::optional<std::string> QDFavoritesManager::notesForCardId(QDCardId cardId) const {
    std::lock_guard guard(lock_);
    auto entry = favoriteCardIds_.find(cardId);
    // A missing entry gives an empty string, not nothing; nothing means a favourite whose notes
    // were never set.
    if (entry == favoriteCardIds_.end()) return std::string();
    return entry->second.notes();
}

std::optional<std::string> QDFavoritesManager::tagsForCardId(QDCardId cardId) const {
    std::lock_guard guard(lock_);
    auto entry = favoriteCardIds_.find(cardId);
    if (entry == favoriteCardIds_.end()) return std::string();
    return entry->second.tags();
}

// Observers are told outside the lock: they read the card, and so the table,
// from inside the announcement.

void QDFavoritesManager::internalSetFavorited(bool favorited, QDCard& card) {
    card.willChangeValueForKey("favorited");
    {
        std::lock_guard guard(lock_);
        if (favorited) {
            // Marking a card that is already a favourite still resets its entry to empty, dropping
            // its notes and tags.
            favoriteCardIds_.insert_or_assign(card.cardId(), QDNotesTags());
        } else {
            favoriteCardIds_.erase(card.cardId());
        }
    }
    card.didChangeValueForKey("favorited");
}

void QDFavoritesManager::internalSetNotes(std::optional<std::string> notes, QDCard& card) {
    card.willChangeValueForKey("notes");
    {
        std::lock_guard guard(lock_);
        auto entry = favoriteCardIds_.find(card.cardId());
        // For a card that is no favourite nothing is stored, yet the announcement below still
        // fires.
        if (entry != favoriteCardIds_.end()) entry->second.setNotes(std::move(notes));
    }
    card.didChangeValueForKey("notes");
}

void QDFavoritesManager::internalSetTags(std::optional<std::string> tags, QDCard& card) {
    card.willChangeValueForKey("tags");
    {
        std::lock_guard guard(lock_);
        auto entry = favoriteCardIds_.find(card.cardId());
        if (entry != favoriteCardIds_.end()) entry->second.setTags(std::move(tags));
    }
    card.didChangeValueForKey("tags");
}
