#pragma once
// The one place that knows which cards the logged-in user has among their
// favourites and the notes and tags given to them, by card id. Nothing is
// stored on disk; the table starts empty at each launch and fills as card
// pages arrive.
//
// Threads: the API client marks favourites from its reply queue while the
// main thread reads and changes the table, so every access to the table takes
// the manager's lock; a page's marks are in place as soon as
// markFavorites() returns. The internal setters announce the change of the
// card's "favorited", "notes" or "tags" key around the table change, outside
// the lock, so observers may read the card again at once.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/QDCard.h"
#include "common/QDNotesTags.h"
#include "platform/foundation/NSObject.h"

// Posted by the user's changes (default centre). "FavoriteFailed" carries
// "cardId" and "favorited" (the value restored); the other failures "cardId".
inline constexpr const char* QDPostFavoritedNotification = "PostFavorited";
inline constexpr const char* QDFavoriteFailedNotification = "FavoriteFailed";
inline constexpr const char* QDPostTagsChangedNotification = "PostTagsChanged";
inline constexpr const char* QDNotesFailedNotification = "NotesFailed";
inline constexpr const char* QDTagsFailedNotification = "TagsFailed";

class QDFavoritesManager final : public NSObject {
public:
    // The one manager of the process, made on first use.
    static const std::shared_ptr<QDFavoritesManager>& sharedInstance();

    // An empty table; the application uses sharedInstance().
    QDFavoritesManager() = default;

    // Adds every entry of `favorites` (replacing entries with the same id),
    // then removes every id of `nonFavorites`. Announces nothing.
    void markFavorites(const std::map<QDCardId, QDNotesTags>& favorites, const std::set<QDCardId>& nonFavorites);

    bool isFavorited(QDCardId cardId) const;
    // "" when the card is not a favourite; otherwise the entry's notes / tags
    // (nothing for an entry made on this device and not yet given any).
    std::optional<std::string> notesForCardId(QDCardId cardId) const;
    std::optional<std::string> tagsForCardId(QDCardId cardId) const;

    // Local changes, announced on the card. A new favourite starts with an
    // empty entry (earlier notes and tags are dropped); notes and tags are kept
    // only for a card that is a favourite, but the change is announced anyway.
    void internalSetFavorited(bool favorited, QDCard& card);
    void internalSetNotes(std::optional<std::string> notes, QDCard& card);
    void internalSetTags(std::optional<std::string> tags, QDCard& card);

    // The user's changes (QDFavoritesManager+Changes.cpp): applied to the table
    // at once, then sent to the server with up to three attempts back to back.
    // A favourite that fails three times is restored and "FavoriteFailed"
    // posted; notes or tags that fail three times are rolled back (unless
    // changed again meanwhile) and "NotesFailed" / "TagsFailed" posted.
    // Accepted favourites post "PostFavorited", accepted tags
    // "PostTagsChanged", with the card as object. Every attempt empties the
    // shared URL cache. Main thread; the manager must be owned by a shared_ptr.
    void setFavorited(bool favorited, const QDCardPtr& card);
    void setNotes(std::optional<std::string> notes, const QDCardPtr& card);
    void setTags(std::optional<std::string> tags, const QDCardPtr& card);
    void attemptFavoriteForCard(const QDCardPtr& card, bool favorite, int attemptNumber);
    // `before`: the card's entry before the change (none when it was no
    // favourite, so nothing was stored and nothing is rolled back).
    void attemptSetNotesForCard(const QDCardPtr& card, const std::optional<std::string>& notes, int attemptNumber,
                                const std::optional<QDNotesTags>& before);
    void attemptSetTagsForCard(const QDCardPtr& card, const std::optional<std::string>& tags, int attemptNumber,
                               const std::optional<QDNotesTags>& before);

private:
    mutable std::mutex lock_;
    std::map<QDCardId, QDNotesTags> favoriteCardIds_;
};
