// The card grid screen: its first page against the demo site, paging and
// the refresh window of arriving pages, the page limits, the choice of the
// error overlay, the login reaction and lifting the grid over the keyboard.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDQueryParameter.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURLError.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "screens/QDAlertView.h"
#include "screens/QDGridViewCell.h"
#include "screens/UIScrollView+CurrentPage.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"

namespace {

// Every "PageChanged" with its page number, in order.
class PageChanges {
public:
    // Subscribes in the constructor, so only pages announced after a PageChanges is made are
    // recorded; a test that builds it after showGrid misses the first page's announcement.
    PageChanges()
        : token_(NSNotificationCenter::defaultCenter()->addObserverForName(
              "PageChanged", nullptr, nullptr, [this](const NSNotification& notification) {
                  // The notification's userInfo carries the announced page number; as the tests
                  // show, it is 1-based (screen page 3 arrives here as 4).
                  pages.push_back(notification.userInfo().integerValue());
                  // Runs inside the posting call, so onChange sees the screen's state at the
                  // moment of the announcement rather than after it.
                  if (onChange) onChange();
              })) {}
    std::vector<long> pages;
    std::function<void()> onChange;

private:
    // Holds the observer registration that the lambda above belongs to; the lambda captures this,
    // so the object must stay where it was built.
    NSNotificationToken token_;
};

long currentPage(const QDCardGridViewController& screen) {
    // 0-based, worked out from the grid's scroll offset; unlike the announced pages, screen page 3
    // reads as 3 here.
    return UIScrollViewCurrentPage::currentPage(*screen.gridView());
}

}  // namespace

TEST_F(CardGridTest, FirstScreenPageShowsTwelveCardsOfTheFirstServerPage) {
    PageChanges changes;
    showGrid();
    // Fetches the same first server page straight from the demo site, so the expected ids and
    // count come from the site, not from constants.
    const auto reply = readCardsReply(RunningDemoSite::shared().get(homeListPath(1))->body);
    ASSERT_GE(reply.cards.size(), 12u);

    const auto cells = visibleCells();
    // The grid shows 12 cards per screen page, so a page of at least 12 cards must fill exactly 12
    // cells.
    ASSERT_EQ(cells.size(), 12u);
    for (long index = 0; index < 12; ++index) {
        SCOPED_TRACE(index);
        // visibleCells sorts by cardIndex, so cell i should hold card i of the server page in the
        // server's order.
        EXPECT_EQ(cells[index]->cardIndex(), index);
        ASSERT_TRUE(cells[index]->card());
        EXPECT_EQ(int(cells[index]->card()->cardId()), reply.cards[index].id);
    }
    // The list's count is the server's total count, not the number of cards loaded so far.
    EXPECT_EQ(screen->cardList()->count(), reply.count);
    EXPECT_EQ(changes.pages, std::vector<long>{1});
    ASSERT_FALSE(tracker->views().empty());
    // The last tracked view must be the website address of the first page, which the screen
    // reports when it announces the page.
    EXPECT_EQ(tracker->views().back(), screen->cardList()->cardListDescription()->websiteUrlForPage(1));
    // No overlay at all, or one that is not in a view, both count as no error shown.
    EXPECT_FALSE(screen->overlay() && screen->overlay()->superview());

    // With their pictures, as a person sees it.
    ASSERT_TRUE(waitFor([&] {
        // Pictures load separately from the cards, so every visible cell must have its image
        // before the screenshot means anything.
        for (const auto& cell : visibleCells())
            if (!cell->imageView()->image()) return false;
        return true;
    }));
    settleGrid();
    const std::string path = screenshotFolder() + "/card-grid.png";
    // The screenshot is written out first, so the file named in the failure message shows what the
    // pixel check saw.
    ASSERT_TRUE(HeadlessHost::writeScreenshot(path, 1));
    const auto shot = HeadlessHost::screenshot(1);
    // A card's picture lies where its cell's picture view is.
    const auto cell = cells.front();
    // Converting to the window's coordinates (nullptr) gives the picture's place on screen, where
    // the screenshot's pixels are read.
    const CGRect picture = cell->imageView()->convertRectToView(cell->imageView()->bounds(), nullptr);
    const uint32_t inPicture = pixelRGBA(*shot, int(CGRectGetMidX(picture)), int(CGRectGetMidY(picture)));
    const uint32_t expected = pixelRGBA(*cell->imageView()->image(), int(cell->imageView()->image()->size().width / 2),
                                        int(cell->imageView()->image()->size().height / 2));
    // Compares the middle pixel of the picture on screen with the middle pixel of the image
    // itself, allowing a difference of 24 per channel for scaling and blending.
    EXPECT_TRUE(pixelNear(*shot, int(CGRectGetMidX(picture)), int(CGRectGetMidY(picture)), expected, 24))
        << std::hex << inPicture << " vs " << expected << " in " << path;
}

// Arriving server pages refresh the visible cells of the previous, current
// and next screen page only; cells are emptied first so that a refresh shows.
TEST_F(CardGridTest, ArrivingPagesRefreshOnlyTheCellsAroundTheCurrentScreenPage) {
    showGrid();
    struct Row {
        const char* name;
        long screenPage;
        std::size_t serverPage;
        bool refreshes;
    };
    // As the LoggingIn test notes, screen page 2 starts with card 24 on the second server page; so
    // server page 1 refreshes it while server page 0 does not, and server page 5 is too far from
    // screen page 0.
    const std::array<Row, 4> rows{{
        {"server page 0 on screen page 0", 0, 0, true},
        {"server page 5 on screen page 0", 0, 5, false},
        {"server page 0 on screen page 2", 2, 0, false},
        {"server page 1 on screen page 2", 2, 1, true},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows are ordered so the screen only moves when the screen page changes, between the
        // second and third row.
        if (currentPage(*screen) != row.screenPage) {
            screen->goToPage(row.screenPage);
            // Loading resumes when the scroll has ended.
            ASSERT_TRUE(waitFor([&] { return screen->cardList()->shouldDoLoading(); }));
            ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
            settleGrid();
        }
        const auto cells = visibleCells();
        ASSERT_EQ(cells.size(), 12u);
        // Emptying the cards first makes any card present afterwards come from the refresh below
        // and from nothing else.
        for (const auto& cell : cells) cell->setCard(nullptr);
        auto list = screen->cardList();
        // Sends the same will/did change a list sends when a server page replaces its entry in
        // "pages", with the server page's index.
        list->willChange(NSKeyValueChangeReplacement, {row.serverPage}, "pages");
        list->didChange(NSKeyValueChangeReplacement, {row.serverPage}, "pages");
        // Every cell of the screen page must agree: all refreshed or none.
        for (const auto& cell : cells) EXPECT_EQ(cell->card() != nullptr, row.refreshes) << cell->cardIndex();
    }
}

// A page that arrives while the user drags waits until the grid comes to
// rest, and is applied before the new page is announced.
TEST_F(CardGridTest, PagesArrivingDuringADragAreAppliedWhenItEnds) {
    showGrid();
    // Stands between the grid and its screen to announce a page mid-drag.
    struct MidDrag : UICollectionViewDelegate {
        std::shared_ptr<QDCardGridViewController> screen;
        bool announced = false;
        std::size_t parked = 0;
        // Fires once, only while a finger drags and after the grid has moved at least 200 points,
        // so the page arrives in the middle of a drag.
        void scrollViewDidScroll(UIScrollView& scrollView) override {
            if (announced || !scrollView.isDragging() || scrollView.contentOffset().x < 200) return;
            announced = true;
            auto list = screen->cardList();
            list->willChange(NSKeyValueChangeReplacement, {0}, "pages");
            list->didChange(NSKeyValueChangeReplacement, {0}, "pages");
            // Records how many item paths the screen set aside for after the drag right after the
            // change; 24 is one server page's cards.
            parked = screen->itemPathsToUpdateAfterDrag().size();
        }
        void scrollViewDidEndDecelerating(UIScrollView& scrollView) override {
            // Forwards the end of the scroll, since replacing the grid's delegate would otherwise
            // keep the screen from learning that the grid came to rest.
            screen->scrollViewDidEndDecelerating(scrollView);
        }
    };
    auto midDrag = std::make_shared<MidDrag>();
    midDrag->screen = screen;
    // The grid now reports its scrolling to midDrag instead of the screen; only the end of
    // deceleration is passed on.
    screen->gridView()->setDelegate(midDrag);

    PageChanges changes;
    std::vector<std::size_t> pendingAtAnnouncement;
    // Measures what is still parked at the moment each page is announced.
    changes.onChange = [&] { pendingAtAnnouncement.push_back(screen->itemPathsToUpdateAfterDrag().size()); };
    // Drags 300 points to the left, enough to pass the 200-point mark and to turn to the next
    // screen page.
    driver.drag(CGPointMake(600, 500), CGPointMake(300, 500), 1500);
    ASSERT_TRUE(waitFor([&] { return !changes.pages.empty(); }));

    EXPECT_TRUE(midDrag->announced);
    EXPECT_EQ(midDrag->parked, 24u) << "the page's indexes wait while the grid moves";
    // Screen page 1 (0-based) is announced as 2.
    EXPECT_EQ(changes.pages, std::vector<long>{2});
    // Zero parked paths at the announcement shows the drag's deferred refresh ran before the page
    // was announced.
    EXPECT_EQ(pendingAtAnnouncement, std::vector<std::size_t>{0}) << "applied before the page is announced";
    EXPECT_TRUE(screenPageFilled());
}

TEST_F(CardGridTest, GoingToAPage) {
    showGrid();
    PageChanges changes;
    const long count = screen->cardList()->count();
    // The last 0-based screen page with 12 cards per page: a count of 100 gives (100 - 1) / 12 =
    // 8.
    const long lastPage = (count - 1) / 12;

    screen->goToPage(3);
    // Checked right after the call, while the scroll animation still runs.
    EXPECT_FALSE(screen->cardList()->shouldDoLoading()) << "the pages scrolled past are not loaded";
    // Announced at once, 1-based, before the scroll ends.
    EXPECT_EQ(changes.pages, std::vector<long>{4});
    ASSERT_TRUE(waitFor([&] { return screen->cardList()->shouldDoLoading(); })) << "loading resumes after the scroll";
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
    settleGrid();
    EXPECT_EQ(currentPage(*screen), 3);
    // Screen page 3 starts with card 3 * 12 = 36.
    EXPECT_EQ(visibleCells().front()->cardIndex(), 36);

    struct Row {
        const char* name;
        long page;
    };
    // Out-of-range pages are ignored: nothing is announced and the grid stays on screen page 3.
    for (const Row& row : {Row{"past the end", lastPage + 1}, Row{"before the first", -1}}) {
        SCOPED_TRACE(row.name);
        changes.pages.clear();
        screen->goToPage(row.page);
        settleGrid();
        EXPECT_TRUE(changes.pages.empty());
        EXPECT_EQ(currentPage(*screen), 3);
    }

    // The page in view: the whole list loads again, from page 1.
    changes.pages.clear();
    screen->goToPage(3);
    // Going to the page already in view reloads from the start, so the announcement is for page 1
    // rather than 4.
    EXPECT_EQ(changes.pages, std::vector<long>{1});
    // Read through valueForKey so the check goes through the same key the list reports its changes
    // on.
    EXPECT_EQ(screen->cardList()->valueForKey("count").intValue(), 0) << "the list was reset";
    // The reload ends with the same total count the list had before.
    ASSERT_TRUE(waitFor([&] { return screen->cardList()->valueForKey("count").intValue() == count; }));
}

// The page limits, against a loopback site whose list is long enough to reach them.
class CardGridPageLimitTest : public CardGridTest {
protected:
    void SetUp() override {
        CardGridTest::SetUp();
        // Every server page up to the portrait limit holds the same 24 cards.
        const auto page = [](const RecordedRequest&) {
            // A count of 300000 at 12 cards per screen page makes 25000 screen pages, more than
            // either limit below.
            std::string body = "<quindara_response><count>300000</count><cards>";
            for (int i = 1; i <= 24; ++i)
                body += "<item><id>" + std::to_string(i) + "</id><title>card</title><number>1</number></item>";
            body += "</cards><popular/><favorites/></quindara_response>";
            return ScriptedReply{200, "OK", {{"Content-Type", "application/xml"}}, body};
        };
        // 12500 server pages of 24 cards cover all 300000 cards, so any page the grid asks for has
        // a scripted reply.
        for (int number = 1; number <= 12500; ++number) server.route("/api/" + homeListPath(number), page);
        // Set before showGrid, so the screen's first load already goes to the loopback server.
        useApi(server.URL("/api/"));
        showGrid();
    }
    LoopbackHTTPServer server;
};

TEST_F(CardGridPageLimitTest, PagesPastTheLimitMoveBackWithAnEvent) {
    struct Row {
        const char* name;
        UIInterfaceOrientation orientation;
        long page;
        const char* event;
        long backTo;  // 0-based
        bool alert;
    };
    // A page one past the limit is reported with its number and moves back two: 21841 becomes
    // 0-based 21839, which is 1-based 21840, the last page allowed in portrait; landscape does the
    // same around 16380 and asks the user to turn the device.
    const std::array<Row, 2> rows{{
        {"portrait", UIInterfaceOrientationPortrait, 21841, "PortraitPageOverflow", 21839, false},
        {"landscape", UIInterfaceOrientationLandscapeLeft, 16381, "LandscapePageOverflow", 16379, true},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The status bar orientation is what decides which of the two limits applies.
        application->setStatusBarOrientation(row.orientation);
        const auto eventsBefore = tracker->events().size();
        // Calls the page announcement directly, without scrolling there, so the limit check is
        // tested alone.
        screen->didChangePageTo(row.page);
        settleGrid();
        const auto events = tracker->events();
        // Exactly one event per overflow, in the "events" category, named for the orientation and
        // valued with the page asked for.
        ASSERT_EQ(events.size(), eventsBefore + 1);
        EXPECT_EQ(events.back().category, "events");
        EXPECT_EQ(events.back().action, row.event);
        EXPECT_EQ(events.back().value, Value(row.page));
        EXPECT_EQ(currentPage(*screen), row.backTo);
        const auto alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), row.alert ? 1u : 0u);
        if (row.alert) {
            EXPECT_FALSE(alerts.front()->title().has_value());
            // The alert has a message only, no title; the line break is part of the expected text.
            EXPECT_EQ(alerts.front()->message(), "please rotate to portrait\nview to continue");
        }
        // Cleared between rows so the landscape row counts only its own alert.
        dismissAlerts();
        settleGrid();
    }
    // The last page of each limit itself is allowed.
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    const auto eventsBefore = tracker->events().size();
    // 21840 is the largest 1-based page portrait allows, so no event may follow.
    screen->didChangePageTo(21840);
    EXPECT_EQ(tracker->events().size(), eventsBefore);
}

TEST_F(CardGridPageLimitTest, FarPagesCannotTurnToLandscape) {
    // 16380 is the last landscape page and 16381 the first past it; the second must offer fewer
    // orientations than the first.
    for (auto [page, mask] : {std::pair{16380l, 30ul}, std::pair{16381l, 6ul}}) {
        screen->goToPage(page);
        // goToPage animates, so the current page is awaited before the orientations are read.
        ASSERT_TRUE(waitFor([&] { return currentPage(*screen) == page; }));
        EXPECT_EQ(screen->supportedInterfaceOrientations(), mask) << page;
    }
}

TEST_F(CardGridTest, FailuresChooseTheErrorOverlay) {
    showGrid();
    auto list = screen->cardList();
    auto description = list->cardListDescription();
    // Kept so rows that are not about an empty list can give the list back its real count.
    const long loadedCount = list->count();
    const auto error = [](const char* domain, long code) { return std::make_shared<NSError>(domain, code, Value()); };
    struct Row {
        const char* name;
        std::shared_ptr<NSError> error;
        int cardSource;
        bool categoryFilter;
        bool empty;
        int32_t expected;
    };
    // The rows fix the rules: a no-connection code counts only in the URL error domain; 503 means
    // site unavailable in any domain; a list error needs card source 1 to mean a login is needed;
    // an empty list with no error is "no favourites", or "no results" when a category filter is
    // set.
    const std::array<Row, 9> rows{{
        {"no internet", error(NSURLErrorDomain, NSURLErrorNotConnectedToInternet), 0, false, false, QDErrorTypeNoInternet},
        {"-1009 of another domain", error("other", -1009), 0, false, false, QDErrorTypeGeneric},
        {"503 of the URL domain", error(NSURLErrorDomain, 503), 0, false, false, QDErrorTypeSiteUnavailable},
        {"503 of any domain", error("NKHTTPErrorDomain", 503), 0, false, false, QDErrorTypeSiteUnavailable},
        {"favourites without login", error("quindara", 0), 1, false, false, QDErrorTypeLoginRequired},
        {"list error outside favourites", error("quindara", 0), 0, false, false, QDErrorTypeGeneric},
        {"no favourites yet", nullptr, 1, false, true, QDErrorTypeNoFavorites},
        {"no favourites in a category", nullptr, 1, true, true, QDErrorTypeNoResults},
        {"nil error with cards", nullptr, 0, false, false, QDErrorTypeGeneric},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        description->setCardSource(row.cardSource);
        // Cleared before each row so a category filter from an earlier row never carries over.
        description->replaceQueryParameters({});
        if (row.categoryFilter) description->replaceQueryParameters({std::make_shared<QDCategoryQueryParameter>("food")});
        // The count decides whether a nil error means an empty list or a failure with cards
        // loaded.
        list->setCount(row.empty ? 0 : int32_t(loadedCount));
        const std::size_t exceptions = tracker->exceptions().size();
        screen->loadFailure(row.error);
        // Each failure is reported to the tracker as an exception, whatever its kind.
        EXPECT_EQ(tracker->exceptions().size(), exceptions + 1) << "every failure is reported, a nil one too";
        ASSERT_TRUE(screen->overlay());
        EXPECT_EQ(screen->overlay()->errorType(), row.expected);
        // The overlay is put into the screen's own view on each failure.
        EXPECT_EQ(screen->overlay()->superview(), screen->view());
        // The label's text must come from the same error string the overlay keeps.
        EXPECT_EQ(screen->overlay()->errorLabel()->text(), screen->overlay()->errorString());
    }
}

TEST_F(CardGridTest, AFailingSiteShowsTheOverlayAndTryingAgainLoads) {
    // Only the next request for the first page fails, so the retry below reaches the site as
    // usual.
    RunningDemoSite::shared().site().failNextRequests(homeListPath(1), 1, 503);
    // Waiting for cards would time out here, since the first page never arrives.
    showGrid(false);
    ASSERT_TRUE(waitFor([&] { return screen->overlay() && screen->overlay()->superview(); }));
    EXPECT_EQ(screen->overlay()->errorType(), QDErrorTypeSiteUnavailable);
    EXPECT_EQ(screen->overlay()->errorLabel()->text(), screen->overlay()->errorString());
    EXPECT_FALSE(screen->overlay()->errorString().empty());

    // With the failure used up, trying again loads the first page and takes the overlay away.
    screen->tryAgain();
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
    settleGrid();
    EXPECT_EQ(screen->overlay()->superview(), nullptr);
}

TEST_F(CardGridTest, LoggingOutWhileFavouritesShowGoesHome) {
    const auto account = RunningDemoSite::shared().registerUser("grid-logout");
    logIn(account.username, account.password);
    showGrid(false);
    settleGrid();
    screen->showFavorites();
    auto description = screen->cardList()->cardListDescription();
    // Card source 1 is the favourites list, shown with sort 0.
    EXPECT_EQ(description->cardSource(), 1);
    EXPECT_EQ(description->sort(), 0);
    settleGrid();

    logOut();
    // Logging out answers asynchronously, so the switch back is awaited.
    ASSERT_TRUE(waitFor([&] { return description->cardSource() == 0; }));
    // The home list's sort 1 and time period 3, the same values homeListPath builds its path from.
    EXPECT_EQ(description->sort(), 1);
    EXPECT_EQ(description->timePeriod(), 3);
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
}

TEST_F(CardGridTest, LoggingInReloadsThePageInView) {
    showGrid();
    screen->goToPage(2);
    ASSERT_TRUE(waitFor([&] { return screen->cardList()->shouldDoLoading(); }));
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
    settleGrid();
    // Screen page 2 starts with card 24, on the second server page.
    const auto pageOfCard = homeListPath(2);
    // Counts earlier successful answers so the check below sees exactly one new request for that
    // page.
    const int before = siteAnswered("GET", pageOfCard);

    const auto account = RunningDemoSite::shared().registerUser("grid-login");
    logIn(account.username, account.password);
    // Only the page in view is fetched again, once.
    ASSERT_TRUE(waitFor([&] { return siteAnswered("GET", pageOfCard) == before + 1; }));
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
    EXPECT_EQ(screen->cardList()->cardListDescription()->cardSource(), 0) << "the list shown stays";
    EXPECT_EQ(currentPage(*screen), 2);
}

// The grid's lift above the keyboard while a card's notes are edited.
TEST_F(CardGridTest, TheEditedCardStaysAboveTheKeyboard) {
    showGrid();
    const CGRect rest = screen->gridView()->frame();
    auto center = NSNotificationCenter::defaultCenter();
    auto keyboard = [&](CGFloat height) {
        // A keyboard frame rising from the bottom of a 1024-point-high, 768-point-wide screen; a
        // height of 0 means the keyboard has left.
        const CGRect end = CGRectMake(0, 1024 - height, 768, height);
        center->postNotificationName(
            UIKeyboardWillChangeFrameNotification, nullptr,
            Value::dictionary({{UIKeyboardFrameEndUserInfoKey, Value(NSValue::valueWithCGRect(end))},
                               {UIKeyboardAnimationDurationUserInfoKey, Value(0.25)}}));
        // Settling lets the 0.25-second lift animation finish before anything is measured.
        settleGrid();
    };
    int coalesced = 0;
    auto coalescedToken = center->addObserverForName("CoalescedTextFieldEditorChanged", nullptr, nullptr,
                                                     [&](const NSNotification&) { ++coalesced; });
    // Posts the per-cell editing change and waits until the screen has coalesced it; a nullptr
    // cell means editing ended.
    auto editing = [&](const std::shared_ptr<QDGridViewCell>& cell) {
        const int before = coalesced;
        center->postNotificationName("CardTextFieldEditorChanged", cell);
        // Acted on once the run loop is idle.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return coalesced > before; }));
        settleGrid();
    };
    auto bottomOf = [&](const std::shared_ptr<QDGridViewCell>& cell) {
        // Converted into the screen's view so the cell's bottom can be compared with the
        // keyboard's top in the same coordinates.
        return CGRectGetMaxY(screen->view()->convertRectFromView(cell->frame(), screen->gridView().get()));
    };
    const auto bottomCell = visibleCellAt(11);
    const auto topCell = visibleCellAt(0);
    ASSERT_TRUE(bottomCell && topCell);

    // A card near the top stays where it is.
    keyboard(264);
    editing(topCell);
    // The top cell stays above the keyboard, so no lift is needed; scrolling and turning the
    // device are still switched off while it is edited.
    EXPECT_EQ(screen->keyboardOffset(), 0);
    EXPECT_FALSE(screen->gridView()->isScrollEnabled());
    EXPECT_FALSE(screen->shouldAutorotate());
    editing(nullptr);
    EXPECT_TRUE(screen->gridView()->isScrollEnabled());

    // A card the keyboard would cover is lifted to 10 points above it.
    editing(bottomCell);
    // 1024 - 20 - 264 = 740, so the lifted cell's bottom should sit at 730.
    const CGFloat keyboardTop = 1024 - 20 - 264;  // the application's height less the keyboard
    EXPECT_GT(screen->keyboardOffset(), 0);
    EXPECT_NEAR(bottomOf(bottomCell), keyboardTop - 10, 0.5);
    // The frame kept for the way back is the grid's frame at rest, not a lifted one.
    EXPECT_EQ(screen->originalFrame(), rest);

    // A taller keyboard lifts it further; the way back still ends at rest.
    keyboard(352);
    // 1024 - 20 - 352 - 10 = 642: the lift follows the new keyboard height.
    EXPECT_NEAR(bottomOf(bottomCell), 1024 - 20 - 352 - 10, 0.5);
    // A second lift must not overwrite the resting frame with the lifted one.
    EXPECT_EQ(screen->originalFrame(), rest);

    // The keyboard leaves while the card is still edited: the grid comes down.
    keyboard(0);
    EXPECT_EQ(screen->keyboardOffset(), 0);
    EXPECT_EQ(screen->gridView()->frame(), rest);

    // Editing ends while lifted: the grid comes down too.
    keyboard(264);
    editing(bottomCell);
    EXPECT_GT(screen->keyboardOffset(), 0);
    editing(nullptr);
    EXPECT_EQ(screen->keyboardOffset(), 0);
    EXPECT_EQ(screen->gridView()->frame(), rest);
    // Turning is allowed again only once editing has ended.
    EXPECT_TRUE(screen->shouldAutorotate());
}

TEST_F(CardGridTest, TurningKeepsTheScreenPageInView) {
    showGrid();
    screen->goToPage(2);
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
    settleGrid();
    for (const auto orientation : {UIDeviceOrientationLandscapeLeft, UIDeviceOrientationPortrait}) {
        driver.rotate(orientation);
        settleGrid();
        const CGFloat width = screen->gridView()->bounds().size.width;
        // Exactly two page widths, whatever the width in each orientation.
        EXPECT_EQ(screen->gridView()->contentOffset().x, 2 * width) << "a whole page, not parts of two";
        EXPECT_EQ(currentPage(*screen), 2);
        ASSERT_FALSE(visibleCells().empty());
        // Screen page 2 starts with card 2 * 12 = 24.
        EXPECT_EQ(visibleCells().front()->cardIndex(), 24);
    }
}
