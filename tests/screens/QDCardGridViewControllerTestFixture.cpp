/*
 * Sets up and tears down the shared state every card grid test runs against, and gives the tests
 * their tools for waiting, for finding cells and alerts, and for logging in and out. SetUp makes a
 * new home, user defaults, keychain, URL cache, encrypter, API client and tracker; showGrid then
 * puts the screen in a key window. waitFor and settleGrid move the run loop and the virtual clock
 * forward, and TearDown waits until the API and picture queues are empty before it releases the
 * screen, the window and the shared instances in reverse order.
 */
#include "tests/screens/QDCardGridViewControllerTestFixture.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "analytics/MTMetrics.h"
#include "common/QDAuthenticationManager.h"
#include "common/QDCardList.h"
#include "common/QDCardSource.h"
#include "common/QDEncrypter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "networking/uikit/UIImageView+Netkit.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/URLLoadingActivity.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIAlertOverlay.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDAlertView.h"
#include "screens/QDGridViewCell.h"
#include "screens/UIScrollView+CurrentPage.h"
#include "tests/demo-site/RunningDemoSite.h"

std::string homeListPath(int page) {
    // Card source 0, time period 3 and sort 1 make up the home list; page 2 gives
    // "cards/<source>/<period>/<sort>/2".
    return fmt::format("cards/{}/{}/{}/{}", QDCardSource::apiStringForCardSourceType(0),
                       QDTimePeriod::apiStringForTimePeriodType(3), QDSort::apiStringForSortType(1), page);
}

int siteAnswered(const std::string& method, const std::string& apiPath) {
    int count = 0;
    for (const auto& record : RunningDemoSite::shared().requestsSeen(method, apiPath))
        if (record.value("status", 0) == 200) ++count;
    return count;
}

void CardGridTest::SetUp() {
    // The site keeps its own home for the whole program: start it before this test's home.
    auto& site = RunningDemoSite::shared();
    home.emplace();
    NSUserDefaults::resetStandardUserDefaults();
    // Most tests are about the grid, not the first-run guide.
    NSUserDefaults::standardUserDefaults()->setBool(true, "GestureGuideShown");
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
    // A 1 MiB memory cache with no disk cache, so nothing cached outlives the test.
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(1 << 20, 0, ""));
    QDEncrypter::resetSharedInstanceForTesting();
    // The encrypter uses the demo site's public key, so the site can read what the app encrypts.
    QDEncrypter::sharedInstanceWithPublicKeyPath(site.site().bundleFolder() + "/public.pem");
    useApi(site.site().apiUrl());
    tracker = std::make_shared<RecordingTracker>();
    // Records everything the screen sends to analytics, for the tests that check views, events and
    // exceptions.
    MTMetrics::sharedInstance()->setDefaultTracker(tracker);
}

void CardGridTest::useApi(const std::string& apiUrl) {
    QDQuindaraAPIClient::resetSharedClientForTesting();
    QDQuindaraAPIClient::sharedClientWithBaseUrl(apiUrl);
}

void CardGridTest::TearDown() {
    dismissAlerts();
    // Logging out here keeps a login from carrying over, through the keychain or the shared
    // manager, into the next test.
    if (QDAuthenticationManager::sharedInstance()->hasCredentials()) logOut();
    if (window) window->setHidden(true);
    // Replies and pictures still on their way must not land in the next
    // test, nor in the program's exit. Settling may start more (a page that
    // arrived fills cells, whose pictures then load): the screen settles
    // until nothing is queued or loading once it has.
    const std::vector<std::shared_ptr<NSOperationQueue>> queues{QDQuindaraAPIClient::sharedClient()->operationQueue(),
                                                                nk_sharedImageRequestOperationQueue()};
    const auto idle = [&] {
        for (const auto& queue : queues)
            if (!queue->operations().empty()) return false;
        return URLLoadingConnectionsInFlight() == 0;
    };
    bool settledIdle = false;
    // Up to 10 rounds: each waits until nothing is queued or loading, settles, then checks again,
    // since settling can start new loads.
    for (int round = 0; round < 10 && !settledIdle; ++round) {
        EXPECT_TRUE(waitFor(idle)) << "loads still on their way";
        settle();
        settledIdle = idle();
    }
    EXPECT_TRUE(settledIdle) << "settling the screen kept starting loads";
    // The screen and window go before the base fixture's teardown and before the shared client is
    // reset.
    screen.reset();
    window.reset();
    UITestFixture::TearDown();
    MTMetrics::sharedInstance()->setDefaultTracker(nullptr);
    QDQuindaraAPIClient::resetSharedClientForTesting();
    QDEncrypter::resetSharedInstanceForTesting();
    NSUserDefaults::resetStandardUserDefaults();
    // The home goes last, after everything that could still write into it is reset.
    home.reset();
}

void CardGridTest::showGrid(bool waitForCards) {
    window = makeKeyWindow();
    screen = std::make_shared<QDCardGridViewController>();
    window->setRootViewController(screen);
    // Lays the window out at once, which makes the screen load its view and start its first
    // request.
    window->layoutIfNeeded();
    if (waitForCards) {
        // Inside a void helper, a failed ASSERT only leaves this helper; the calling test still
        // goes on.
        ASSERT_TRUE(waitFor([&] { return screenPageFilled(); })) << "the first screen page never filled";
        settleGrid();
    }
}

void CardGridTest::settleGrid() {
    settle();
    if (window) window->layoutIfNeeded();
}

bool CardGridTest::waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Spins the run loop in 10 ms slices; between them the virtual clock moves one sixtieth of
        // a second so animations advance.
        if (spinMainRunLoopUntil(done, 0.01)) return true;
        clock.advance(1.0 / 60);
        if (window) window->layoutIfNeeded();
    }
    // One last check once the deadline has passed, so a condition met on the last step still
    // counts.
    return done();
}

std::vector<std::shared_ptr<QDGridViewCell>> CardGridTest::visibleCells() const {
    std::vector<std::shared_ptr<QDGridViewCell>> cells;
    if (!screen || !screen->gridView()) return cells;
    for (const auto& visible : screen->gridView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QDGridViewCell>(visible)) cells.push_back(cell);
    // Sorted by card index, so front() is the lowest card and indexes line up with cards for the
    // tests.
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a->cardIndex() < b->cardIndex(); });
    return cells;
}

std::shared_ptr<QDGridViewCell> CardGridTest::visibleCellAt(long cardIndex) const {
    for (const auto& cell : visibleCells())
        if (cell->cardIndex() == cardIndex) return cell;
    return nullptr;
}

bool CardGridTest::screenPageFilled() const {
    if (!screen || !screen->gridView()) return false;
    const long page = UIScrollViewCurrentPage::currentPage(*screen->gridView());
    int filled = 0;
    for (const auto& cell : visibleCells()) {
        // Only cells on the current screen page count; with 12 cards per page, page 2 takes card
        // indexes 24 to 35.
        if (cell->cardIndex() / QDCardGridViewController::kCardsPerScreenPage != page) continue;
        if (!cell->card()) return false;
        ++filled;
    }
    // No matching cell at all, as before the first layout, also counts as not filled.
    return filled > 0;
}

std::vector<std::shared_ptr<QDAlertView>> CardGridTest::shownAlerts() { return QDAlertView::shownAlerts(); }

void CardGridTest::dismissAlerts() {
    for (const auto& alert : shownAlerts()) alert->dismissWithClickedButtonIndex(0, false);
}

std::vector<std::shared_ptr<UIAlertView>> CardGridTest::shownSystemAlerts() {
    std::vector<std::shared_ptr<UIAlertView>> alerts;
    std::function<void(const std::shared_ptr<UIView>&)> collect = [&](const std::shared_ptr<UIView>& view) {
        // Stops at an alert without looking inside it, and keeps it only while it is visible.
        if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view)) {
            if (alert->isVisible()) alerts.push_back(alert);
            return;
        }
        for (const auto& subview : view->subviews()) collect(subview);
    };
    // The system alerts live in the alert overlay's window; when there is no window, none are
    // shown.
    if (const auto& overlay = UIAlertOverlay::shared().window()) collect(overlay);
    return alerts;
}

void CardGridTest::dismissSystemAlerts() {
    // Each alert is dismissed with button 0 and without animation.
    for (const auto& alert : shownSystemAlerts()) alert->dismissWithClickedButtonIndex(0, false);
}

void CardGridTest::logIn(const std::string& username, const std::string& password) {
    QDAuthenticationManager::sharedInstance()->loginUsername(username, password);
}

void CardGridTest::logOut() { QDAuthenticationManager::sharedInstance()->logout(); }
