/*
 * Tests the card list's paging, caching and announcements. ScriptedCardList records each page
 * request instead of sending it, so a test can answer pages in any order and check count, card
 * lookup, prefetching, failures and resets between a request and its reply. The main fixture
 * watches the list's "count" and "pages" keys and records every announcement in order. A second
 * fixture runs the real request with no login. A third runs the list against the demo site and
 * spins the main run loop until replies arrive.
 */
#include "common/QDCardList.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "common/QDAuthenticationManager.h"
#include "common/QDQueryParameter.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSOperationQueue.h"
#include "tests/common/ContentModelTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Builds count cards whose ids run up from firstId, with every other field empty or zero. For
// example, cards(100, 3) gives ids 100, 101 and 102, so a test can tell from an id which reply and
// offset a card came from.
std::vector<QDCardPtr> cards(QDCardId firstId, int count) {
    std::vector<QDCardPtr> made;
    for (int i = 0; i < count; ++i)
        made.push_back(std::make_shared<QDCard>(firstId + static_cast<QDCardId>(i), std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, 0, 0, nullptr, nullptr, nullptr));
    return made;
}

// A list whose page requests are kept for the test to answer, in any order.
class ScriptedCardList final : public QDCardList {
public:
    using QDCardList::QDCardList;

    // One held page request: the page the list asked for and the two callbacks that deliver its
    // reply. Calling either one later plays the reply, and a test may call both on a request the
    // list has stopped caring about.
    struct Request {
        int32_t page = 0;
        PageSuccess success;
        PageFailure failure;
    };
    // Requests in the order doLoadPage was called, so the index passed to answer() counts every
    // request the list has made, prefetches included.
    std::vector<Request> requests;

    // Pages in request order, with repeats kept, so asking for the same page again shows up, for
    // example as {0, 0} after a reset.
    std::vector<int32_t> requestedPages() const {
        std::vector<int32_t> pages;
        for (const Request& request : requests) pages.push_back(request.page);
        return pages;
    }

protected:
    // Only records the request: nothing runs until the test calls one of the stored callbacks.
    void doLoadPage(int32_t page, PageSuccess success, PageFailure failure) override {
        requests.push_back({page, std::move(success), std::move(failure)});
    }
};

// Keeps every error handed to loadFailure in order, null ones included, so tests can count
// failures and read their codes.
class RecordingLoaderDelegate final : public QDCardListLoaderDelegate {
public:
    void loadFailure(const std::shared_ptr<NSError>& error) override { failures.push_back(error); }
    std::vector<std::shared_ptr<NSError>> failures;
};

}  // namespace

// The list's paging, caching and announcements, with page requests answered by the test.
class QDCardListTest : public ContentModelTest {
protected:
    // The model is set up before the list is made. Both observers only record, so tests read
    // announcements after the fact. The "pages" observer also checks that every change is an
    // insertion.
    void SetUp() override {
        setUpModel("http://127.0.0.1:1/api/");
        list_ = std::make_shared<ScriptedCardList>(delegate_);
        // Registered with the New option so that change.newValue carries the count being
        // announced.
        countToken_ = list_->addObserver("count", NSKeyValueObservingOptionNew,
                                         [this](const KVOChange& change) { counts_.push_back(change.newValue.intValue()); });
        // No options: only the change kind and the inserted page indexes are used.
        pagesToken_ = list_->addObserver("pages", NSKeyValueObservingOptionNone, [this](const KVOChange& change) {
            EXPECT_EQ(change.kind, NSKeyValueChangeInsertion);
            for (std::size_t page : change.indexes) announcedPages_.push_back(static_cast<int32_t>(page));
        });
    }

    // Answers the request at `index` with `count` cards numbered from `firstId`.
    void answer(std::size_t index, QDCardId firstId, int count, int32_t total) {
        // at() throws if the list never made request `index`, so a test that wrongly expects a
        // request fails rather than reading past the end. For example, answer(0, 100, 24, 30)
        // gives page 0 the ids 100 to 123 and a total of 30.
        list_->requests.at(index).success(cards(firstId, count), total);
    }

    // Built before SetUp runs, so the list receives this delegate when it is created.
    std::shared_ptr<RecordingLoaderDelegate> delegate_ = std::make_shared<RecordingLoaderDelegate>();
    std::shared_ptr<ScriptedCardList> list_;
    // Each announced count, in order; stays empty when no change to "count" is announced.
    std::vector<int> counts_;
    std::vector<int32_t> announcedPages_;
    KVOToken countToken_;
    KVOToken pagesToken_;
};

// Calling count() twice and reading a card while page 0 is pending still makes one request. After
// the reply, index 5 is offset 5 of page 0, so its id is 100 + 5 = 105.
TEST_F(QDCardListTest, ANewListAsksForTheFirstPageOnceAndCountsZeroUntilItComes) {
    EXPECT_EQ(QDCardList::pageSize(), 24);
    EXPECT_EQ(list_->count(), 0);
    EXPECT_EQ(list_->count(), 0);
    EXPECT_EQ(list_->cardAtIndex(5), nullptr);
    EXPECT_EQ(list_->requestedPages(), std::vector<int32_t>{0});

    answer(0, 100, 24, 30);
    EXPECT_TRUE(list_->loaded());
    EXPECT_EQ(list_->count(), 30);
    EXPECT_EQ(counts_, std::vector<int>{30});
    EXPECT_EQ(announcedPages_, std::vector<int32_t>{0});
    ASSERT_NE(list_->cardAtIndex(5), nullptr);
    EXPECT_EQ(list_->cardAtIndex(5)->cardId(), 105u);
}

// A page holds 24 cards, so index i is on page i / 24 at offset i % 24. For example, 47 gives page
// 1, offset 23, and the id 2000 + 23 = 2023.
TEST_F(QDCardListTest, IndexesMapToPagesOf24AndOffsetsWithin) {
    list_->count();
    answer(0, 1000, 24, 100);
    list_->cardAtIndex(24);  // page 1 is missing: asked for
    ASSERT_EQ(list_->requestedPages(), (std::vector<int32_t>{0, 1}));
    answer(1, 2000, 24, 100);

    struct Case {
        const char* name;
        int32_t index;
        QDCardId id;
    };
    const std::array cases{
        Case{"first card", 0, 1000},
        Case{"last of page 0", 23, 1023},
        Case{"first of page 1", 24, 2000},
        Case{"last of page 1", 47, 2023},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto card = list_->cardAtIndex(row.index);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->cardId(), row.id);
    }
    EXPECT_EQ(list_->cardAtIndex(-1), nullptr) << "a negative index is no card";
}

// A reply of 30 cards keeps only the first 24. Index 23 is the 24th card, whose id is 24, and
// reading it also prefetches page 1 as request 1.
TEST_F(QDCardListTest, APageKeepsAtMost24CardsAndAShortPageHasGaps) {
    list_->count();
    answer(0, 1, 30, 100);
    EXPECT_EQ(list_->cardAtIndex(23)->cardId(), 24u);
    EXPECT_EQ(list_->cardAtIndex(24), nullptr) << "the 25th card of the reply belongs to no page";

    list_->reset();
    list_->count();
    // Request 2 is the page 0 asked for after the reset, because request 1 was the prefetch. A
    // 10-card reply leaves indexes 10 to 23 empty.
    answer(2, 1, 10, 100);
    EXPECT_EQ(list_->cardAtIndex(9)->cardId(), 10u);
    EXPECT_EQ(list_->cardAtIndex(10), nullptr);
}

// Reading a card on page 0 asks for page 1 only when the total goes past 24 and loading is on. Two
// reads still give one request.
TEST_F(QDCardListTest, ReadingACardPrefetchesTheNextPageOnlyWhenTheTotalReachesIt) {
    struct Case {
        const char* name;
        int32_t total;
        bool loading;
        std::vector<int32_t> requested;
    };
    const std::array cases{
        Case{"more cards than a page", 30, true, {0, 1}},
        Case{"exactly one page", 24, true, {0}},
        Case{"loading switched off", 30, false, {0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh list for each row, so the rows' requests do not mix.
        auto list = std::make_shared<ScriptedCardList>(delegate_);
        list->count();
        list->requests.at(0).success(cards(1, 24), row.total);
        list->setShouldDoLoading(row.loading);
        EXPECT_NE(list->cardAtIndex(3), nullptr);
        list->cardAtIndex(4);
        EXPECT_EQ(list->requestedPages(), row.requested);
    }
}

// With loading off, cardAtIndex starts nothing, but count() still asks for page 0.
TEST_F(QDCardListTest, WithLoadingOffReadsStartNothingButCountStillStartsThePage) {
    list_->setShouldDoLoading(false);
    EXPECT_EQ(list_->cardAtIndex(30), nullptr);
    EXPECT_TRUE(list_->requests.empty());
    list_->count();
    EXPECT_EQ(list_->requestedPages(), std::vector<int32_t>{0});
}

// A reply whose total is 0 marks the list loaded and hands the delegate one null error. It
// announces neither count nor pages and adds nothing to the tracker's exceptions.
TEST_F(QDCardListTest, AServerTotalOfZeroIsAFailureWithoutAnError) {
    list_->count();
    answer(0, 1, 0, 0);
    EXPECT_TRUE(list_->loaded());
    ASSERT_EQ(delegate_->failures.size(), 1u);
    EXPECT_EQ(delegate_->failures[0], nullptr);
    EXPECT_EQ(list_->count(), 0);
    EXPECT_TRUE(counts_.empty()) << "the count is left as it was";
    EXPECT_TRUE(announcedPages_.empty());
    EXPECT_TRUE(tracker().exceptions().empty());
}

// A failed page goes to the delegate with its error and is logged to the tracker as "domain code".
// The list stays unloaded and makes no new request until reset().
TEST_F(QDCardListTest, AFailedPageReachesTheDelegateAndAnalyticsAndWaitsForAReset) {
    list_->count();
    list_->requests.at(0).failure(NSError::errorWithDomain("NetkitErrorDomain", -1011));
    ASSERT_EQ(delegate_->failures.size(), 1u);
    EXPECT_EQ(delegate_->failures[0]->code(), -1011);
    EXPECT_EQ(tracker().exceptions(), std::vector<std::string>{"NetkitErrorDomain -1011"});
    EXPECT_FALSE(list_->loaded());

    list_->count();
    list_->cardAtIndex(0);
    EXPECT_EQ(list_->requests.size(), 1u) << "no automatic retry";
    list_->reset();
    list_->count();
    EXPECT_EQ(list_->requests.size(), 2u);
}

// After reset(), the count is announced as 0 and the cache is empty: with loading off, a read
// finds nothing. Once loading is back on, count() asks for page 0 again.
TEST_F(QDCardListTest, ResetForgetsEverythingAndAnnouncesACountOfZero) {
    list_->count();
    answer(0, 1, 24, 50);
    list_->reset();
    EXPECT_FALSE(list_->loaded());
    EXPECT_EQ(counts_, (std::vector<int>{50, 0}));
    list_->setShouldDoLoading(false);
    EXPECT_EQ(list_->cardAtIndex(0), nullptr) << "the cache is empty";
    list_->setShouldDoLoading(true);
    EXPECT_EQ(list_->count(), 0);
    EXPECT_EQ(list_->requestedPages(), (std::vector<int32_t>{0, 0}));
}

// Index 30 is on page 30 / 24 = 1, so only page 1 is asked for again. The total of 50 is kept with
// no new count announcement, while page 0 is dropped and requested again when read.
TEST_F(QDCardListTest, ReloadAsksAgainForThePageOfTheCardAndKeepsTheTotal) {
    list_->count();
    answer(0, 1, 24, 50);
    list_->cardAtIndex(30);
    answer(1, 100, 24, 50);
    list_->reloadShowingCardAtIndex(30);
    EXPECT_EQ(list_->requestedPages(), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_TRUE(list_->loaded());
    EXPECT_EQ(list_->count(), 50);
    EXPECT_EQ(counts_, std::vector<int>{50});
    EXPECT_EQ(list_->cardAtIndex(0), nullptr) << "other pages are asked for again when read";
    EXPECT_EQ(list_->requestedPages(), (std::vector<int32_t>{0, 1, 1, 0}));
}

// Replies to requests made for what the list showed before must never reach
// its pages, its total or its delegate.
TEST_F(QDCardListTest, RepliesForWhatTheListNoLongerShowsAreDropped) {
    // Each case changes what the list shows while request 0 for page 0 is outstanding. Afterwards
    // both of that request's callbacks are called.
    struct Case {
        const char* name;
        std::function<void(QDCardList&)> change;
    };
    const std::array cases{
        Case{"reset", [](QDCardList& list) { list.reset(); }},
        Case{"reload", [](QDCardList& list) { list.reloadShowingCardAtIndex(0); }},
        Case{"new sort", [](QDCardList& list) { list.cardListDescription()->setSort(3); }},
        Case{"new time period", [](QDCardList& list) { list.cardListDescription()->setTimePeriod(0); }},
        Case{"new filter",
             [](QDCardList& list) {
                 list.cardListDescription()->addQueryParameter(
                     std::make_shared<QDIncludeKeywordsQueryParameter>("sea"));
             }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto delegate = std::make_shared<RecordingLoaderDelegate>();
        auto list = std::make_shared<ScriptedCardList>(delegate);
        std::vector<std::size_t> pagesSeen;
        KVOToken pages = list->addObserver("pages", NSKeyValueObservingOptionNone, [&](const KVOChange& change) {
            pagesSeen.insert(pagesSeen.end(), change.indexes.begin(), change.indexes.end());
        });
        list->count();
        // Page 0 is already pending, so this read adds no request, as the next line checks.
        list->cardAtIndex(0);
        ASSERT_EQ(list->requests.size(), 1u);
        row.change(*list);
        // Taken after the change, so only the late failure's own report is counted below.
        const std::size_t before = tracker().exceptions().size();

        list->requests.at(0).success(cards(1, 24), 99);
        list->requests.at(0).failure(NSError::errorWithDomain("NetkitErrorDomain", -1001));
        // Loading is turned off so that the read below checks the cache without starting a
        // request.
        list->setShouldDoLoading(false);
        EXPECT_EQ(list->cardAtIndex(0), nullptr);
        EXPECT_TRUE(pagesSeen.empty());
        // Only checks that the late total of 99 was not taken.
        EXPECT_NE(list->valueForKey("count").intValue(), 99);
        EXPECT_TRUE(delegate->failures.empty());
        EXPECT_EQ(tracker().exceptions().size(), before + 1) << "the failure itself is still reported";
    }
}

// Setting the sort to the value it already has does not drop the pending reply, so its total of 30
// is used.
TEST_F(QDCardListTest, AReplyForTheDescriptionShownIsKeptAfterAnEditThatChangedNothing) {
    list_->count();
    list_->cardListDescription()->setSort(list_->cardListDescription()->sort());
    answer(0, 1, 24, 30);
    EXPECT_EQ(list_->count(), 30);
}

TEST_F(QDCardListTest, ANewListStartsFromAnEmptyCache) {
    list_->count();
    answer(0, 1, 24, 24);
    // A second list over the same cache name empties it: what it holds was another list's.
    auto other = std::make_shared<ScriptedCardList>(delegate_);
    // Loading is off, so the read shows only what the cache holds.
    other->setShouldDoLoading(false);
    EXPECT_EQ(other->cardAtIndex(0), nullptr);
}

// The real page request, without a login.
class QDCardListLoggedOutTest : public ContentModelTest {
protected:
    // Builds only the model; each test makes its own list.
    void SetUp() override { setUpModel("http://127.0.0.1:1/api/"); }
};

// Card source 1 is favourites. Without credentials, the failure reaches the delegate on a later
// run-loop turn, not inside count(). It is one error with code 0, and its domain and code also
// form the tracker's single entry.
TEST_F(QDCardListLoggedOutTest, FavouritesWithoutALoginFailLocallyOnTheNextTurn) {
    ASSERT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials());
    auto delegate = std::make_shared<RecordingLoaderDelegate>();
    auto list = std::make_shared<QDCardList>(delegate);
    list->cardListDescription()->setCardSource(1);
    list->count();
    EXPECT_TRUE(delegate->failures.empty()) << "reported on a later turn, not within the call";
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate->failures.empty(); }));
    ASSERT_EQ(delegate->failures.size(), 1u);
    ASSERT_NE(delegate->failures[0], nullptr);
    EXPECT_EQ(delegate->failures[0]->domain(), "quindara");
    EXPECT_EQ(delegate->failures[0]->code(), 0);
    EXPECT_EQ(tracker().exceptions(), std::vector<std::string>{"quindara 0"});
    EXPECT_FALSE(list->loaded());
}

namespace {

// The shared running demo site used by every test below.
RunningDemoSite& site() { return RunningDemoSite::shared(); }

// Fetches a path straight from the site and returns the card ids in reply order, giving the
// expected ids without going through the list.
std::vector<int> siteCardIds(const std::string& path) {
    return readCardsReply(site().get(path)->body).ids();
}

}  // namespace

// The list end to end against the demo site.
class QDCardListDemoSiteTest : public ContentModelTest {
protected:
    // The model points at the site's API URL and the public key in its bundle folder. Unlike the
    // scripted fixture, the "pages" observer records indexes without checking the change kind.
    void SetUp() override {
        setUpModel(site().site().apiUrl(), site().site().bundleFolder() + "/public.pem");
        list_ = std::make_shared<QDCardList>(delegate_);
        pagesToken_ = list_->addObserver("pages", NSKeyValueObservingOptionNone, [this](const KVOChange& change) {
            for (std::size_t page : change.indexes) announcedPages_.push_back(static_cast<int32_t>(page));
        });
        countToken_ = list_->addObserver("count", NSKeyValueObservingOptionNew,
                                         [this](const KVOChange& change) { counts_.push_back(change.newValue.intValue()); });
    }

    // Reads indexes 0 to count - 1 and skips missing cards, so a gap shows up as a shorter vector.
    // These reads can themselves start prefetches.
    std::vector<int> listedIds(int32_t count) {
        std::vector<int> ids;
        for (int32_t i = 0; i < count; ++i)
            if (auto card = list_->cardAtIndex(i)) ids.push_back(static_cast<int>(card->cardId()));
        return ids;
    }

    std::shared_ptr<RecordingLoaderDelegate> delegate_ = std::make_shared<RecordingLoaderDelegate>();
    std::shared_ptr<QDCardList> list_;
    std::vector<int32_t> announcedPages_;
    std::vector<int> counts_;
    KVOToken pagesToken_;
    KVOToken countToken_;
};

// The expected pages are fetched directly first. forgetSiteRequests() then clears the site's
// request counts, so the checks below count only the list's own requests. The list's page 0 is the
// site's path ending /1, and page 1 is /2.
TEST_F(QDCardListDemoSiteTest, ANewListFetchesPageOneOnceShowsItsCardsAndTheTotalAndPrefetchesPageTwo) {
    const CardsReply expected = readCardsReply(site().get("cards/all/all-time/by-date/1")->body);
    ASSERT_GT(expected.count, 24);
    const std::vector<int> secondPage = siteCardIds("cards/all/all-time/by-date/2");
    forgetSiteRequests();

    EXPECT_EQ(list_->count(), 0);
    EXPECT_EQ(list_->count(), 0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return list_->loaded(); }, 20));
    EXPECT_EQ(list_->count(), expected.count);
    EXPECT_EQ(counts_, std::vector<int>{static_cast<int>(expected.count)});
    EXPECT_EQ(listedIds(24), expected.ids());

    // Reading page 0 asked for page 1, which arrives on its own.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return announcedPages_.size() == 2; }, 20));
    EXPECT_EQ(announcedPages_, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(listedIds(48), [&] {
        std::vector<int> both = expected.ids();
        both.insert(both.end(), secondPage.begin(), secondPage.end());
        return both;
    }());
    EXPECT_EQ(siteRequestCount("GET", "cards/all/all-time/by-date/1"), 1);
    EXPECT_EQ(siteRequestCount("GET", "cards/all/all-time/by-date/2"), 1);
    EXPECT_TRUE(delegate_->failures.empty());
}

// Time period 0 is the last-day path. Its total fits in 24 cards, so reading every card asks for
// no second page and leaves no reply in flight.
TEST_F(QDCardListDemoSiteTest, AListThatFitsOnOnePagePrefetchesNothing) {
    const CardsReply expected = readCardsReply(site().get("cards/all/last-day/by-date/1")->body);
    ASSERT_GT(expected.count, 0);
    ASSERT_LE(expected.count, 24) << "the demo catalogue should have a short last day";
    forgetSiteRequests();

    list_->cardListDescription()->setTimePeriod(0);
    list_->count();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return list_->loaded(); }, 20));
    const auto total = list_->count();
    EXPECT_EQ(total, expected.count);
    EXPECT_EQ(listedIds(total), expected.ids());
    EXPECT_EQ(RepliesInFlight().count(), 0u) << "reading the cards started no request";
    EXPECT_EQ(siteRequestCount("GET", "cards/all/last-day/by-date/1"), 1);
    EXPECT_EQ(siteRequestCount("GET", "cards/all/last-day/by-date/2"), 0);
}

TEST_F(QDCardListDemoSiteTest, AResetDuringASlowReplyShowsNoneOfTheOldCards) {
    const std::string slowPath = "cards/all/all-time/by-date/1";
    const std::vector<int> newIds = siteCardIds("cards/all/last-day/by-date/1");
    forgetSiteRequests();
    // Holds back the site's reply for the all-time page 0 until release() is called.
    site().site().holdNextRequest(slowPath);

    list_->count();
    RepliesInFlight slowReply;
    ASSERT_EQ(slowReply.count(), 1u);
    // The user picks another period while the first page is still on its way.
    list_->cardListDescription()->setTimePeriod(0);
    // The period change and the reset both happen while the old reply is held. The list then loads
    // the last-day page 0.
    list_->reset();
    list_->count();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return list_->loaded(); }, 20));

    // The held reply is released only after the new page has loaded. Waiting for it makes sure it
    // really reached the list before the checks.
    site().site().release(slowPath);
    ASSERT_TRUE(slowReply.wait());
    EXPECT_EQ(siteRequestCount("GET", slowPath), 1);

    EXPECT_EQ(list_->count(), static_cast<int32_t>(newIds.size()));
    // The reset announces 0 even though the count was already 0. Only the new total follows, and
    // only the new page 0 is announced, so none of the old cards appear.
    EXPECT_EQ(counts_, (std::vector<int>{0, static_cast<int>(newIds.size())}));
    EXPECT_EQ(announcedPages_, std::vector<int32_t>{0});
    EXPECT_EQ(listedIds(list_->count()), newIds);
    EXPECT_EQ(list_->cardAtIndex(static_cast<int32_t>(newIds.size())), nullptr);
    EXPECT_TRUE(delegate_->failures.empty());
}
