/*
 * Loads cards page by page through the API client into a named cache keyed by page number. count()
 * and cardAtIndex() start loads. loadPageIfNotAlreadyLoading records each page once, takes a
 * ticket of the generation and the description's values, and hands the request to doLoadPage.
 * Replies whose ticket no longer matches are dropped; matching ones store and announce the page or
 * reach the delegate as failures. reset and reloadShowingCardAtIndex advance the generation, so
 * replies still pending are ignored.
 */
#include "common/QDCardList.h"

#include <algorithm>

#include "common/QDAnalytics.h"
#include "common/QDAuthenticationManager.h"
#include "common/QDCardSource.h"
#include "common/QDQuindaraAPIClient.h"
#include "networking/storage/NCCache.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyValueObserving.h"

namespace {

constexpr const char* kPagesCacheName = "pages";

std::string pageKey(int32_t page) {
    // Page 0 is stored under "0", page 12 under "12".
    return std::to_string(page);
}

}  // namespace

QDCardList::QDCardList(const std::shared_ptr<QDCardListLoaderDelegate>& delegate)
    : delegate_(delegate),
      pages_(std::make_shared<NCCache>(kPagesCacheName)),
      cardListDescription_(std::make_shared<QDCardListDescription>()) {
    // Pages of an earlier list (or run) may describe something else entirely.
    pages_->removeAllObjects();
}

QDCardList::~QDCardList() = default;

int32_t QDCardList::count() {
    if (!loaded()) {
        // Page 0 is asked for regardless of shouldDoLoading; loadingPages_ keeps repeated calls
        // from sending more than one request.
        loadPageIfNotAlreadyLoading(0);
        return 0;
    }
    return count_;
}

void QDCardList::setCount(int32_t count) {
    willChangeValueForKey("count");
    count_ = count;
    didChangeValueForKey("count");
}

QDCardPtr QDCardList::cardAtIndex(int32_t index) {
    if (index < 0)
        return nullptr;
    // Index 50 falls in page 2 (50 / 24) at offset 2 (50 − 48).
    const int32_t page = index / kPageSize;
    const Value stored = pages_->objectForKey(pageKey(page));
    const Value::Array* cards = stored.ifArray();
    if (!cards) {
        if (shouldDoLoading())
            loadPageIfNotAlreadyLoading(page);
        return nullptr;
    }
    // From index 50 (page 2), page 3 is asked for only when 72 is below the total; the product is
    // taken in 64 bits so a large page number cannot overflow it.
    if (shouldDoLoading() && static_cast<int64_t>(page + 1) * kPageSize < count())
        loadPageIfNotAlreadyLoading(page + 1);
    const auto offset = static_cast<std::size_t>(index - page * kPageSize);
    // A short page, such as a last page holding 10 cards, gives null for offsets past its end
    // without starting any load.
    if (offset >= cards->size())
        return nullptr;
    return (*cards)[offset].objectAs<QDCard>();
}

QDCardList::Ticket QDCardList::currentTicket() const {
    const QDCardListDescription& description = *cardListDescription_;
    return Ticket{generation_, description.cardSource(), description.timePeriod(), description.sort(),
                  QDQuindaraAPIClient::requestDictionaryFromQDQueryParameters(description.queryParameters())};
}

void QDCardList::loadPageIfNotAlreadyLoading(int32_t page) {
    // The page stays recorded after a failure too, so it is not asked for again until reset or
    // reload clears the set.
    if (!loadingPages_.insert(page).second)
        return;
    // The handlers hold the list weakly; if the list is gone when the reply comes, the reply is
    // simply let go.
    std::weak_ptr<QDCardList> weakSelf = sharedFromThis<QDCardList>();
    const Ticket ticket = currentTicket();
    ++requestsInFlight_;
    doLoadPage(
        page,
        [weakSelf, ticket, page](const std::vector<QDCardPtr>& cards, int32_t total) {
            auto self = weakSelf.lock();
            // The in-flight count drops for every answer, stale ones included, as long as the list
            // still exists.
            if (self) --self->requestsInFlight_;
            // A reply for what the list no longer shows must not reach its pages.
            if (self && self->currentTicket() == ticket)
                self->pageArrived(page, cards, total);
        },
        [weakSelf, ticket](const std::shared_ptr<NSError>& error) {
            // Failures reach analytics even when the list is gone or the reply is stale.
            QDAnalyticsSendException(error);
            auto self = weakSelf.lock();
            if (self) --self->requestsInFlight_;
            // The failure of an abandoned request says nothing about what is shown now.
            if (self && self->currentTicket() == ticket)
                self->pageFailed(error);
        });
}

void QDCardList::doLoadPage(int32_t page, PageSuccess success, PageFailure failure) {
    const QDCardListDescription& description = *cardListDescription_;
    if (description.cardSource() == QDCardSource::favorites &&
        !QDAuthenticationManager::sharedInstance()->hasCredentials()) {
        // The failure is posted to the main queue rather than called at once, so the caller always
        // gets its answer later, as with a server reply.
        dispatch_async(dispatch_get_main_queue(), [failure = std::move(failure)] {
            failure(NSError::errorWithDomain(QDCardListErrorDomain, 0));
        });
        return;
    }
    // Server pages count from 1, so list page 0 is asked for as page 1.
    QDQuindaraAPIClient::sharedClient()->cardsFromSource(description.cardSource(), description.timePeriod(),
                                                         description.sort(), description.queryParameters(),
                                                         page + 1, std::move(success), std::move(failure));
}

void QDCardList::pageArrived(int32_t page, const std::vector<QDCardPtr>& cards, int32_t total) {
    std::lock_guard guard(lock_);
    setLoaded(true);
    // A total of 0 marks the list loaded, leaves the count and pages as they are, and gives the
    // delegate a failure with a null error.
    if (total == 0) {
        if (auto delegate = this->delegate())
            delegate->loadFailure(nullptr);
        return;
    }
    // The count is announced before the page, so observers of "pages" already see the new total.
    if (total != count_)
        setCount(total);
    Value::Array kept;
    // At most 24 cards are kept, so a longer reply cannot spill into the next page's indexes.
    const std::size_t keep = std::min<std::size_t>(cards.size(), kPageSize);
    kept.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) kept.emplace_back(cards[i]);
    const std::vector<std::size_t> indexes{static_cast<std::size_t>(page)};
    // The page is announced as an insertion at index `page`, with the cache write between the will
    // and did calls.
    willChange(NSKeyValueChangeInsertion, indexes, "pages");
    pages_->setObject(Value(std::move(kept)), pageKey(page));
    didChange(NSKeyValueChangeInsertion, indexes, "pages");
}

void QDCardList::pageFailed(const std::shared_ptr<NSError>& error) {
    if (auto delegate = this->delegate())
        delegate->loadFailure(error);
}

void QDCardList::reset() {
    // Clearing loaded makes the next count() ask for page 0 again; setCount(0) comes last, so
    // observers of "count" hear 0 once the pages are gone.
    setLoaded(false);
    ++generation_;
    loadingPages_.clear();
    pages_->removeAllObjects();
    setCount(0);
}

// Unlike reset, loaded and the count stay, so the grid keeps its size while the page holding
// `index` is asked for again, if shouldDoLoading allows.
void QDCardList::reloadShowingCardAtIndex(int32_t index) {
    ++generation_;
    loadingPages_.clear();
    pages_->removeAllObjects();
    cardAtIndex(index);
}

Value QDCardList::valueForKey(const std::string& key) const {
    if (key == "count")
        return Value(count_);
    if (key == "loaded")
        return Value(loaded());
    if (key == "shouldDoLoading")
        return Value(shouldDoLoading());
    return NSObject::valueForKey(key);
}
