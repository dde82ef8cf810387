// The favourites manager's write side: the user's changes to a card, their
// attempts at the server and what is announced when they end.

#include "common/QDAnalytics.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURLCache.h"

namespace {

// This counts every attempt, including the first. Attempts 1, 2 and 3 reach the server, and the
// failure of attempt 3 ends the change.
constexpr int kMaximumAttempts = 3;

// Empties the whole shared URL cache, so later requests are not answered from replies cached
// before the change.
void forgetCachedReplies() {
    NSURLCache::sharedURLCache()->removeAllCachedResponses();
}

void post(const char* name, const std::shared_ptr<NSObject>& object, Value userInfo = Value()) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, object, std::move(userInfo));
}

Value cardIdInfo(const QDCard& card) {
    return Value::dictionary({{"cardId", Value(card.cardId())}});
}

// The entry a card has now, or none when it is no favourite.
std::optional<QDNotesTags> entryOf(const QDFavoritesManager& manager, const QDCard& card) {
    // A non-favourite gives none rather than the getters' empty strings; the failure handlers use
    // this to tell that nothing was stored.
    if (!manager.isFavorited(card.cardId()))
        return std::nullopt;
    return QDNotesTags(manager.notesForCardId(card.cardId()), manager.tagsForCardId(card.cardId()));
}

// Raises rather than yielding null, because the failure closures hold this pointer to keep the
// manager alive until the server answers.
std::shared_ptr<QDFavoritesManager> owned(QDFavoritesManager& manager) {
    auto self = manager.sharedFromThis<QDFavoritesManager>();
    if (!self)
        NSException::raise(NSInternalInconsistencyException, "the favourites manager must be owned by a shared_ptr");
    return self;
}

void requireCard(const QDCardPtr& card) {
    if (!card)
        NSException::raise(NSInvalidArgumentException, "a change needs a card owned by a shared_ptr");
}

}  // namespace

// The table changes and observers hear of it before the request is sent; only a final failure
// undoes it.
void QDFavoritesManager::setFavorited(bool favorited, const QDCardPtr& card) {
    requireCard(card);
    forgetCachedReplies();
    internalSetFavorited(favorited, *card);
    attemptFavoriteForCard(card, favorited, 1);
}

void QDFavoritesManager::setNotes(std::optional<std::string> notes, const QDCardPtr& card) {
    requireCard(card);
    forgetCachedReplies();
    // The entry is captured before the change, so a final failure can compare against it and
    // restore it.
    const auto before = entryOf(*this, *card);
    internalSetNotes(notes, *card);
    attemptSetNotesForCard(card, notes, 1, before);
}

void QDFavoritesManager::setTags(std::optional<std::string> tags, const QDCardPtr& card) {
    requireCard(card);
    forgetCachedReplies();
    const auto before = entryOf(*this, *card);
    internalSetTags(tags, *card);
    attemptSetTagsForCard(card, tags, 1, before);
}

void QDFavoritesManager::attemptFavoriteForCard(const QDCardPtr& card, bool favorite, int attemptNumber) {
    auto self = owned(*this);
    // Only the failure closure captures `self`, since only retries and rollbacks need the manager.
    QDQuindaraAPIClient::sharedClient()->setFavorite(
        favorite, card->cardId(),
        [card](bool) {
            // The reply's own flag says nothing the request did not.
            QDAnalyticsSendEvent(QDPostFavoritedNotification);
            post(QDPostFavoritedNotification, card);
            forgetCachedReplies();
        },
        [self, card, favorite, attemptNumber](const std::shared_ptr<NSError>& error) {
            QDAnalyticsSendException(error);
            QDAnalyticsSendEvent(QDFavoriteFailedNotification);
            forgetCachedReplies();
            // For example, when attempt 3 fails, 3 + 1 > 3, so the favourite is set back to
            // !favorite and that restored value is posted. After attempts 1 and 2, the next
            // attempt is sent straight from this closure.
            if (attemptNumber + 1 > kMaximumAttempts) {
                self->internalSetFavorited(!favorite, *card);
                post(QDFavoriteFailedNotification, nullptr,
                     Value::dictionary({{"cardId", Value(card->cardId())}, {"favorited", Value(!favorite)}}));
                return;
            }
            self->attemptFavoriteForCard(card, favorite, attemptNumber + 1);
        });
}

void QDFavoritesManager::attemptSetNotesForCard(const QDCardPtr& card, const std::optional<std::string>& notes,
                                                int attemptNumber, const std::optional<QDNotesTags>& before) {
    auto self = owned(*this);
    // Accepted notes post nothing; success only empties the cache.
    QDQuindaraAPIClient::sharedClient()->setNotes(
        notes, card->cardId(), [](bool) { forgetCachedReplies(); },
        [self, card, notes, attemptNumber, before](const std::shared_ptr<NSError>&) {
            forgetCachedReplies();
            if (attemptNumber + 1 <= kMaximumAttempts) {
                self->attemptSetNotesForCard(card, notes, attemptNumber + 1, before);
                return;
            }
            // The server never took these notes: show what it still holds, so
            // the user does not believe they were saved. A newer change wins.
            const auto now = entryOf(*self, *card);
            // Both entries must exist. With no `before`, nothing was stored; with no `now`, the
            // card is no longer a favourite, so there is nothing to restore.
            if (before && now && now->notes() == notes)
                self->internalSetNotes(before->notes(), *card);
            // Posted after every final failure, whether or not anything was rolled back.
            post(QDNotesFailedNotification, nullptr, cardIdInfo(*card));
        });
}

void QDFavoritesManager::attemptSetTagsForCard(const QDCardPtr& card, const std::optional<std::string>& tags,
                                               int attemptNumber, const std::optional<QDNotesTags>& before) {
    auto self = owned(*this);
    QDQuindaraAPIClient::sharedClient()->setTags(
        tags, card->cardId(),
        [card](bool) {
            // Unlike notes, accepted tags are announced, with the card as the object.
            post(QDPostTagsChangedNotification, card);
            forgetCachedReplies();
        },
        [self, card, tags, attemptNumber, before](const std::shared_ptr<NSError>&) {
            forgetCachedReplies();
            if (attemptNumber + 1 <= kMaximumAttempts) {
                self->attemptSetTagsForCard(card, tags, attemptNumber + 1, before);
                return;
            }
            // As with notes: tags the server never took are taken back.
            const auto now = entryOf(*self, *card);
            if (before && now && now->tags() == tags)
                self->internalSetTags(before->tags(), *card);
            post(QDTagsFailedNotification, nullptr, cardIdInfo(*card));
        });
}
