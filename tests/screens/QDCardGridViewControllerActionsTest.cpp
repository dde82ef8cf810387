// The card grid screen's actions: header presses and the gestures guide,
// the list changes the popovers and forms ask for, favourites and flips on
// the card cells against the demo site, a failed favourite, and presenting
// and dismissing the header popovers.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "common/QDAuthenticationManager.h"
#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQueryParameter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSavedPage.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIImageView.h"
#include "screens/QDAlertView.h"
#include "screens/QDBiggerButton.h"
#include "screens/QDFavoriteButton.h"
#include "screens/QDGridViewCell.h"
#include "screens/QDPopoverController.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"

namespace {

// A content controller of a class no header button stands for: it selects
// the site menu's button, and records what the screen hands it.
class PopoverContent : public QDPopoverViewController {
public:
    // Records the list and page the screen hands the content when it is shown.
    // OnePopoverAtATimeWithTheHeaderInStep expects the screen's own list and page 1.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override {
        shownList = cardList;
        shownPage = page;
    }
    std::shared_ptr<QDCardList> shownList;
    long shownPage = 0;
};
// Its class name matches none of the header's content classes. In the popover test this is the row
// that expects the site menu's button (8) to be selected.
class SomeMenuContent final : public PopoverContent {};

// Content must be default-constructible. Every popover made here asks for a 333 x 200 content
// size.
template <typename Content>
std::shared_ptr<QDPopoverController> makePopover() {
    auto content = std::make_shared<Content>();
    content->setContentSizeForViewInPopover(CGSizeMake(333, 200));
    return QDPopoverController::create(content);
}

}  // namespace

TEST_F(CardGridTest, HeaderButtonsOpenTheirPopoversOrAct) {
    showGrid();
    auto description = screen->cardList()->cardListDescription();
    auto header = screen->headerView();
    // Each popover button opens its popover and selects itself; the same
    // button again closes it and gives the selection back to the menu button.
    struct PopoverRow {
        const char* name;
        long type;
        const char* contentClass;
    };
    // Header button tags by type: 1 sort, 2 time period, 3 search, 4 go to page, 5 categories, 8
    // site menu. Comparing class names checks that each press builds the right content controller.
    const std::array<PopoverRow, 6> popovers{{
        {"sort", 1, "QDSortViewController"},
        {"time period", 2, "QDTimePeriodViewController"},
        {"search", 3, "QDSearchViewController"},
        {"go to page", 4, "QDPaginationPopoverViewController"},
        {"categories", 5, "QDCategoriesViewController"},
        {"site menu", 8, "QDHamburgerPopoverViewController"},
    }};
    for (const PopoverRow& row : popovers) {
        SCOPED_TRACE(row.name);
        auto button = header->buttonWithTag(row.type);
        // didPressButton answers true when the press opens a popover and false when it closes one
        // or acts without a popover.
        EXPECT_TRUE(screen->didPressButton(button, row.type));
        settleGrid();
        ASSERT_TRUE(screen->lastPopover());
        EXPECT_TRUE(screen->lastPopover()->isPopoverVisible());
        EXPECT_EQ(screen->lastPopover()->contentViewController()->className(), row.contentClass);
        EXPECT_EQ(screen->lastPopoverViewTarget(), button);
        EXPECT_EQ(header->selectedButton(), row.type);
        EXPECT_FALSE(screen->didPressButton(button, row.type));
        settleGrid();
        EXPECT_FALSE(screen->lastPopover()->isPopoverVisible());
        // After closing, the selection returns to 8, the site menu's button, rather than to no
        // button at all.
        EXPECT_EQ(header->selectedButton(), 8);
    }

    // Favourites and home act at once.
    struct Row {
        const char* name;
        long type;
        int source;  // what the list shows afterwards
        int sort;
    };
    // Favourites (6) switches to card source 1 with sort 0, and home (9) goes back to source 0
    // with sort 1. Neither opens a popover, so both presses answer false.
    const std::array<Row, 2> rows{{{"favourites", 6, 1, 0}, {"home", 9, 0, 1}}};
    // Sort is set to 2 first, so both rows show that their press writes the sort itself rather
    // than leaving the old value.
    description->setSort(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(screen->didPressButton(header->buttonWithTag(row.type), row.type));
        EXPECT_EQ(description->cardSource(), row.source);
        EXPECT_EQ(description->sort(), row.sort);
        // lastPopover is still the site menu's from the loop above, and it stays closed.
        EXPECT_FALSE(screen->lastPopover()->isPopoverVisible());
    }
    settleGrid();
}

TEST_F(CardGridTest, TheGestureGuideShowsOnceAndHoldsTheHeaderWhileFirstShown) {
    // Clearing the flag forces the first-run guide. Showing the grid sets the flag again and opens
    // the overlay in mode 0, directly under the header.
    NSUserDefaults::standardUserDefaults()->setBool(false, "GestureGuideShown");
    showGrid();
    ASSERT_TRUE(screen->gestureOverlay());
    EXPECT_EQ(screen->gestureOverlay()->gestureViewMode(), 0);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("GestureGuideShown"));
    const CGRect header = screen->headerView()->frame();
    EXPECT_EQ(screen->gestureOverlay()->frame().origin.y, CGRectGetMaxY(header));

    // The first-run guide must be read through: the header does nothing.
    auto description = screen->cardList()->cardListDescription();
    // While the guide is in mode 0, a header press answers false and changes nothing, so the card
    // source stays 0.
    EXPECT_FALSE(screen->didPressButton(nullptr, 6));
    EXPECT_EQ(description->cardSource(), 0);
    ASSERT_TRUE(screen->gestureOverlay());

    // Its second picture gives way to a header press, which then acts.
    screen->gestureOverlay()->actionButtonPressed();
    EXPECT_EQ(screen->gestureOverlay()->gestureViewMode(), 1);
    screen->didPressButton(nullptr, 6);
    EXPECT_EQ(description->cardSource(), 1);
    ASSERT_TRUE(waitFor([&] { return !screen->gestureOverlay(); }));

    // Asked for again (from the site menu), it opens on the card gestures.
    screen->showGesturesGuide();
    ASSERT_TRUE(screen->gestureOverlay());
    EXPECT_EQ(screen->gestureOverlay()->gestureViewMode(), 1);
    settleGrid();
}

TEST_F(CardGridTest, ListChangesEditTheDescriptionClearTheOverlayAndReload) {
    showGrid();
    auto description = screen->cardList()->cardListDescription();
    auto favourites = std::make_shared<QDCardListDescription>();
    favourites->setCardSource(1);
    favourites->setSort(3);
    favourites->setTimePeriod(1);
    auto savedPage = std::make_shared<QDSavedPage>();
    savedPage->setCardListDescription(favourites);
    struct Row {
        const char* name;
        std::function<void()> change;
        int source, sort, period;
        std::size_t parameters;
    };
    // The rows run in order on the screen's one description, and each starts from the state the
    // row before left. The time-period row keeps sort 2 from the sort row. A category resets sort
    // to 1 and period to 3 and adds one parameter. Another list copies source 1, sort 3 and period
    // 1 from `favourites`. Home restores 0/1/3 with no parameters.
    const std::array<Row, 6> rows{{
        {"sort", [&] { screen->didChangeSortType(2); }, 0, 2, 3, 0},
        {"time period", [&] { screen->didChangeTimePeriodType(1); }, 0, 2, 1, 0},
        {"category", [&] { screen->didChangeCategory("food"); }, 0, 1, 3, 1},
        {"another list", [&] { screen->didChangeCardList(*favourites); }, 1, 3, 1, 0},
        {"home", [&] { screen->didPressButton(nullptr, 9); }, 0, 1, 3, 0},
        {"a saved page", [&] { screen->didLoadSavedPage(savedPage); }, 1, 3, 1, 0},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An error overlay is put up before each change, so the row can show whether the change
        // takes it away.
        screen->showErrorOverlay(QDErrorTypeGeneric);
        row.change();
        EXPECT_EQ(description->cardSource(), row.source);
        EXPECT_EQ(description->sort(), row.sort);
        EXPECT_EQ(description->timePeriod(), row.period);
        EXPECT_EQ(description->queryParameters().size(), row.parameters);
        // A count of 0 straight after the change shows the list was emptied to reload from the
        // start.
        EXPECT_EQ(screen->cardList()->valueForKey("count").intValue(), 0) << "reloaded from the start";
        settleGrid();
        // The expectation fails only when the overlay is still attached on source 0, so it asserts
        // removal only on rows that end on source 0.
        EXPECT_FALSE(screen->overlay()->superview() && description->cardSource() == 0) << "the overlay went";
    }
    // A saved page that is not there only reloads.
    screen->didLoadSavedPage(nullptr);
    EXPECT_EQ(description->cardSource(), 1);
    settleGrid();
}

TEST_F(CardGridTest, TheHomePageIsTheUsersOwnOrTheHomeList) {
    showGrid();
    auto description = screen->cardList()->cardListDescription();
    // Nobody logged in: the site has no home page to give.
    description->setSort(4);
    screen->loadHomepage();
    ASSERT_TRUE(waitFor([&] { return description->sort() == 1; }));
    EXPECT_EQ(description->timePeriod(), 3);
    EXPECT_EQ(description->cardSource(), 0);
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));

    // A user whose home page is a saved search of the most vantled cards of the week.
    const auto account = RunningDemoSite::shared().registerUser("grid-homepage");
    logIn(account.username, account.password);
    QDCardListDescription saved;
    saved.setSort(3);
    saved.setTimePeriod(1);
    saved.setForcedTitle("weekly best");
    auto client = QDQuindaraAPIClient::sharedClient();
    bool madeHome = false, failed = false;
    const auto failure = [&](const std::shared_ptr<NSError>&) { failed = true; };
    // Creating the saved page and making it the home page are chained callbacks. Both failures set
    // `failed`, so the wait ends on either outcome before success is asserted.
    client->createSavedPage(
        saved,
        [&](const QDSavedPagePtr& page) { client->makeHomepage(page, [&] { madeHome = true; }, failure); },
        failure);
    ASSERT_TRUE(waitFor([&] { return madeHome || failed; }));
    ASSERT_TRUE(madeHome);

    screen->loadHomepage();
    // The forced title is optional and is compared as such. It arriving marks the user's saved
    // page as loaded.
    ASSERT_TRUE(waitFor([&] { return description->forcedTitle() == std::optional<std::string>("weekly best"); }));
    EXPECT_EQ(description->sort(), 3);
    EXPECT_EQ(description->timePeriod(), 1);
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
}

TEST_F(CardGridTest, FavouriteAndTwoFingerTapsOnCards) {
    const auto account = RunningDemoSite::shared().registerUser("grid-favourites");
    logIn(account.username, account.password);
    showGrid();

    // Through the finger: the cell turns to its notes and the site keeps the favourite.
    auto cell = visibleCellAt(0);
    auto card = cell->card();
    ASSERT_FALSE(card->isFavorited());
    // The tap goes through the driver on the cell's heart icon. The wait holds until the cell has
    // finished flipping to its notes side.
    driver.tapView(cell->favoritedIcon());
    ASSERT_TRUE(waitFor([&] { return cell->side() == QDGridViewCell::backNotes && !cell->isFlipping(); }));
    EXPECT_TRUE(card->isFavorited());
    // The screen remembers the cell's side by card id, and the demo site must have answered
    // exactly one POST for the favourite.
    EXPECT_EQ(screen->activeCardSides().at(card->cardId()), QDGridViewCell::backNotes);
    const std::string favoritePath = "card/" + std::to_string(card->cardId()) + "/favorite";
    EXPECT_TRUE(waitFor([&] { return siteAnswered("POST", favoritePath) == 1; }));

    struct Row {
        const char* name;
        bool loggedIn;
        bool favoriteBefore;
        bool twoFingers;
        bool favoriteAfter;
        long sideAfter;
    };
    // A favourite tap toggles: an unfavourited card becomes a favourite on its notes side, while a
    // favourite is removed and goes to the front. A two-finger tap always leaves a favourite on
    // notes. Without login, neither tap changes anything.
    const std::array<Row, 6> rows{{
        {"favourite tap", true, false, false, true, QDGridViewCell::backNotes},
        {"favourite tap on a favourite", true, true, false, false, QDGridViewCell::front},
        {"two-finger tap", true, false, true, true, QDGridViewCell::backNotes},
        {"two-finger tap on a favourite", true, true, true, true, QDGridViewCell::backNotes},
        {"favourite tap without login", false, false, false, false, QDGridViewCell::front},
        {"two-finger tap without login", false, false, true, false, QDGridViewCell::front},
    }};
    // Cells are taken from 1 onward, since cell 0 was used above. Each row gets a fresh cell, so
    // cells 1 to 6 must be visible.
    long index = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Logs out only once, before the first logged-out row. The grid reloads after that, so the
        // test waits for the page to fill again.
        if (!row.loggedIn && QDAuthenticationManager::sharedInstance()->hasCredentials()) {
            logOut();
            settleGrid();
            ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
        }
        auto target = visibleCellAt(index++);
        ASSERT_TRUE(target && target->card());
        auto targetCard = target->card();
        if (row.favoriteBefore)
            QDFavoritesManager::sharedInstance()->markFavorites({{targetCard->cardId(), QDNotesTags("", "")}}, {});
        if (row.twoFingers)
            screen->cardDoubleTapped(targetCard, *target);
        else
            screen->favoriteTappedForCard(targetCard, *target);
        // The side is read only after any flip has ended, and settleGrid lets the grid finish
        // updating.
        ASSERT_TRUE(waitFor([&] { return !target->isFlipping(); }));
        settleGrid();
        EXPECT_EQ(targetCard->isFavorited(), row.favoriteAfter);
        EXPECT_EQ(target->side(), row.sideAfter);
    }
}

TEST_F(CardGridTest, FlipsAreRememberedUntilTheListReloads) {
    showGrid();
    auto cell = visibleCellAt(2);
    auto card = cell->card();
    // A side other than front is stored by card id. Flipping back to front erases the entry, so
    // its count becomes 0, and a null card is accepted without a failure.
    screen->cardDidFlipTo(card, QDGridViewCell::back);
    EXPECT_EQ(screen->activeCardSides().at(card->cardId()), QDGridViewCell::back);
    screen->cardDidFlipTo(card, QDGridViewCell::front);
    EXPECT_EQ(screen->activeCardSides().count(card->cardId()), 0u);
    screen->cardDidFlipTo(nullptr, QDGridViewCell::back);

    // A cell made again for the card turns to the side it showed.
    screen->cardDidFlipTo(card, QDGridViewCell::backNotes);
    // A cell made again for the card by reloadData turns to the stored side, here backNotes.
    screen->gridView()->reloadData();
    settleGrid();
    EXPECT_EQ(visibleCellAt(2)->side(), QDGridViewCell::backNotes);

    // loadData empties the remembered sides before the new page arrives.
    screen->loadData();
    EXPECT_TRUE(screen->activeCardSides().empty());
    ASSERT_TRUE(waitFor([&] { return screenPageFilled(); }));
}

TEST_F(CardGridTest, TappingACardOpensItsPost) {
    showGrid();
    std::shared_ptr<NSObject> opened;
    // The observer keeps the object of the "OpenInEmbeddedWebView" notification. Tapping the image
    // must post the card's post URL as an NSURL.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "OpenInEmbeddedWebView", nullptr, nullptr, [&](const NSNotification& notification) { opened = notification.object(); });
    auto cell = visibleCellAt(4);
    driver.tapView(cell->imageView());
    ASSERT_TRUE(waitFor([&] { return opened != nullptr; }));
    auto url = std::dynamic_pointer_cast<NSURL>(opened);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), cell->card()->postUrl()->absoluteString());
}

TEST_F(CardGridTest, AFailedFavouriteRestoresTheHeartsAndTellsTheUser) {
    showGrid();
    auto failed = visibleCellAt(0);
    auto other = visibleCellAt(1);
    failed->updateFavoritedIcon(true);
    other->updateFavoritedIcon(true);
    // The failure names a card and its favourited value. Only that card's heart is set to false,
    // and the other cell keeps its heart.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "FavoriteFailed", nullptr,
        Value::dictionary({{"cardId", Value(failed->card()->cardId())}, {"favorited", Value(false)}}));
    EXPECT_FALSE(failed->favoritedIcon()->favorited());
    EXPECT_TRUE(other->favoritedIcon()->favorited());
    // The user gets exactly one alert, "error" / "error while setting favorite", with a single
    // "ok" button.
    auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "error");
    EXPECT_EQ(alerts.front()->message(), "error while setting favorite");
    ASSERT_EQ(alerts.front()->numberOfButtons(), 1);
    EXPECT_EQ(alerts.front()->buttonTitleAtIndex(0), "ok");
    dismissAlerts();
    settleGrid();

    // Without its details the user still hears of it, and no heart changes.
    NSNotificationCenter::defaultCenter()->postNotificationName("FavoriteFailed");
    EXPECT_EQ(shownAlerts().size(), 1u);
    EXPECT_TRUE(other->favoritedIcon()->favorited());
}

TEST_F(CardGridTest, OnePopoverAtATimeWithTheHeaderInStep) {
    showGrid();
    auto header = screen->headerView();
    auto sort = makePopover<QDSortViewController>();
    auto period = makePopover<QDTimePeriodViewController>();
    auto menu = makePopover<SomeMenuContent>();

    // showPopover answers true when it shows the popover. The popover parent takes touches only
    // while a popover is shown, and the sort content marks the description's current sort.
    ASSERT_TRUE(screen->showPopover(sort, header->sortButton()));
    settleGrid();
    EXPECT_TRUE(sort->isPopoverVisible());
    EXPECT_EQ(header->selectedButton(), 1);
    EXPECT_TRUE(screen->popoverParent()->isUserInteractionEnabled());
    auto sortContent = std::static_pointer_cast<QDSortViewController>(sort->contentViewController());
    EXPECT_EQ(sortContent->selectedSort(), screen->cardList()->cardListDescription()->sort());

    // The same button again closes it.
    EXPECT_FALSE(screen->showPopover(sort, header->sortButton()));
    settleGrid();
    EXPECT_FALSE(sort->isPopoverVisible());
    EXPECT_EQ(header->selectedButton(), 8);
    EXPECT_FALSE(screen->popoverParent()->isUserInteractionEnabled());

    // Another button takes over.
    struct Row {
        const char* name;
        std::shared_ptr<QDPopoverController> popover;
        std::shared_ptr<UIView> from;
        long selected;
    };
    const std::array<Row, 3> rows{{
        {"sort", sort, header->sortButton(), 1},
        {"time period", period, header->dateButton(), 2},
        {"a class of no button", menu, header->hamburgerButton(), 8},
    }};
    std::shared_ptr<QDPopoverController> previous;
    // Each row's popover replaces the one before, which is hidden. The selected button follows the
    // content class: sort 1, time period 2, and 8 for a class no button stands for.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(screen->showPopover(row.popover, row.from));
        settleGrid();
        EXPECT_TRUE(row.popover->isPopoverVisible());
        if (previous) {
            EXPECT_FALSE(previous->isPopoverVisible());
        }
        EXPECT_EQ(header->selectedButton(), row.selected);
        EXPECT_EQ(screen->lastPopover(), row.popover);
        previous = row.popover;
    }

    // The content says it is done.
    screen->popoverDidFinish(*std::static_pointer_cast<QDPopoverViewController>(sort->contentViewController()));
    EXPECT_TRUE(menu->isPopoverVisible()) << "only the content of the popover shown closes it";
    auto menuContent = std::static_pointer_cast<PopoverContent>(menu->contentViewController());
    EXPECT_EQ(menuContent->shownList, screen->cardList());
    EXPECT_EQ(menuContent->shownPage, 1);
    screen->popoverDidFinish(*std::static_pointer_cast<QDPopoverViewController>(menu->contentViewController()));
    settleGrid();
    EXPECT_FALSE(menu->isPopoverVisible());

    // A touch outside closes it too, leaving no button selected but the menu's.
    ASSERT_TRUE(screen->showPopover(period, header->dateButton()));
    settleGrid();
    // A tap at (384, 900) lands below the popover in the 768-wide portrait screen. It closes the
    // popover and resets the header as closing by button does.
    driver.tap(CGPointMake(384, 900));
    settleGrid();
    EXPECT_FALSE(period->isPopoverVisible());
    EXPECT_EQ(header->selectedButton(), 8);
    EXPECT_FALSE(screen->popoverParent()->isUserInteractionEnabled());

    // Going to a page closes the popover as well.
    ASSERT_TRUE(screen->showPopover(period, header->dateButton()));
    settleGrid();
    // Going to a page closes the popover even when no page number is given.
    screen->didGoToPage(std::nullopt);
    settleGrid();
    EXPECT_FALSE(period->isPopoverVisible());
}

TEST_F(CardGridTest, APopoverOpenWhileTurningOpensAgainAfter) {
    showGrid();
    auto header = screen->headerView();
    auto period = makePopover<QDTimePeriodViewController>();
    ASSERT_TRUE(screen->showPopover(period, header->dateButton()));
    settleGrid();
    // Rotating widens the view to 1024. The time-period popover is the same object, still shown,
    // with button 2 selected and still aimed at the date button.
    driver.rotate(UIDeviceOrientationLandscapeLeft);
    settleGrid();
    EXPECT_EQ(screen->view()->bounds().size.width, 1024);
    EXPECT_TRUE(period->isPopoverVisible());
    EXPECT_EQ(screen->lastPopover(), period);
    EXPECT_EQ(header->selectedButton(), 2);
    EXPECT_EQ(screen->lastPopoverViewTarget(), header->dateButton());
}
