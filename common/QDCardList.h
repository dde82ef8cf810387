#pragma once
// The paged, load-on-demand list of cards behind the card grid: what it
// shows is its one QDCardListDescription (edited in place by the screens,
// which then reset the list); cards come from the site server in pages of
// 24 and are kept in the named cache "pages" (key: the page number from 0 as
// decimal text). Reading a card that is missing starts its page; reading a
// card of a page that is present prefetches the next page while the total
// says there is one. Each page is asked for at most once between resets.
//
// Observers: "count" (the server's total, announced by setCount) and
// "pages" (an insertion at the page's index each time a page is stored).
// Failures go to the loader delegate (and to analytics); a server total of 0
// is reported to the delegate as a failure without an error.
//
// A reply is used only while the list still shows what was asked for: after
// a reset, a reload, or a change of source, period, sort or filters, replies
// to earlier requests are dropped, so a slow page never mixes old cards into
// the new list. Main thread only; the list holds its delegate weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/QDCard.h"
#include "common/QDCardListDescription.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NCCache;
class NSError;

// Implemented by the card grid screen.
class QDCardListLoaderDelegate {
public:
    virtual ~QDCardListLoaderDelegate() = default;
    // A page could not be shown: the request's error, or null when the server
    // reported no cards at all.
    virtual void loadFailure(const std::shared_ptr<NSError>& error) = 0;
};

// Domain of the error given when the favourites are asked for while nobody is logged in.
inline constexpr const char* QDCardListErrorDomain = "quindara";

class QDCardList : public NSObject {
public:
    using PageSuccess = std::function<void(const std::vector<QDCardPtr>& cards, int32_t total)>;
    using PageFailure = std::function<void(const std::shared_ptr<NSError>& error)>;

    static constexpr int32_t kPageSize = 24;
    static int32_t pageSize() { return kPageSize; }

    // An empty, unloaded list of the home description with loading on; empties
    // the "pages" cache. Make it with std::make_shared.
    explicit QDCardList(const std::shared_ptr<QDCardListLoaderDelegate>& delegate);
    ~QDCardList() override;

    // The server's total; while nothing is loaded, starts page 0 (whatever
    // shouldDoLoading says) and answers 0.
    int32_t count();
    // The card, or null while its page is missing (or the page is shorter);
    // starts the page, or prefetches the next one, while loading is on.
    QDCardPtr cardAtIndex(int32_t index);
    // Starts the page unless it was started since the last reset or reload.
    void loadPageIfNotAlreadyLoading(int32_t page);
    // Forgets pages, requests in flight and the total (observers of "count" hear 0).
    void reset();
    // Forgets pages and requests in flight, keeping the total, and asks again
    // for the page holding the card at `index`.
    void reloadShowingCardAtIndex(int32_t index);

    // Pages asked for whose answer (success or failure) has not come back yet,
    // whether or not the list still shows what they asked for.
    int requestsInFlight() const { return requestsInFlight_.load(); }

    bool shouldDoLoading() const { return shouldDoLoading_.load(); }
    void setShouldDoLoading(bool shouldDoLoading) { shouldDoLoading_.store(shouldDoLoading); }
    bool loaded() const { return loaded_.load(); }
    void setLoaded(bool loaded) { loaded_.store(loaded); }
    // Announced to observers of "count".
    void setCount(int32_t count);
    std::shared_ptr<QDCardListLoaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDCardListLoaderDelegate>& delegate) { delegate_ = delegate; }
    // The same object for the life of the list.
    const QDCardListDescriptionPtr& cardListDescription() const { return cardListDescription_; }

    // "count", "loaded" and "shouldDoLoading"; reading them starts nothing.
    Value valueForKey(const std::string& key) const override;

protected:
    // Asks the server for one page (server page `page` + 1) of what the
    // description says now; exactly one handler runs, later, on the main
    // queue. The favourites without a login fail with QDCardListErrorDomain,
    // code 0, and reach no server.
    virtual void doLoadPage(int32_t page, PageSuccess success, PageFailure failure);

private:
    // What a request asked for: the list's state (generation) and the
    // description's values when it was sent.
    struct Ticket {
        uint64_t generation = 0;
        int cardSource = 0;
        int timePeriod = 0;
        int sort = 0;
        Value query;
        bool operator==(const Ticket&) const = default;
    };
    Ticket currentTicket() const;
    void pageArrived(int32_t page, const std::vector<QDCardPtr>& cards, int32_t total);
    void pageFailed(const std::shared_ptr<NSError>& error);

    std::weak_ptr<QDCardListLoaderDelegate> delegate_;
    int32_t count_ = 0;
    std::set<int32_t> loadingPages_;
    std::shared_ptr<NCCache> pages_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> shouldDoLoading_{true};
    std::atomic<int> requestsInFlight_{0};
    QDCardListDescriptionPtr cardListDescription_;
    // Advanced by every reset and reload; replies of older requests are dropped.
    uint64_t generation_ = 0;
    // Held while a page is stored, as the grid may call back in from its observers.
    std::recursive_mutex lock_;
};

using QDCardListPtr = std::shared_ptr<QDCardList>;
